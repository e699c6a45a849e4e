#pragma once

// velmora-batch's options, each declared once with its help text: the command line is read from
// this table, and the help lists it.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "batch/cli.h"

namespace batch {

// The command line while it is read: the job, and what the checks after the last argument need.
struct Reading {
    Job job;
    bool binsGiven = false;
    bool noWeight = false;
    bool bootstrapGiven = false;  // --bootstrap or --seed, which ask for --populations or --top-cut
    bool seedGiven = false;
    QStringList inputs;                     // read by the run besides the books and the analysis
    Parsed::What stop = Parsed::What::Run;  // Help or Version: the reading ends there
};

struct Option {
    enum class Takes {
        Nothing,
        Value,       // the next argument, whatever it is
        MaybeValue,  // the next argument unless it begins with "--"
    };
    const char* name;   // "--weight"
    const char* alias;  // "-h"; nullptr for none
    Takes takes;
    const char* value;  // the value as the help names it ("СТОЛБЕЦ"); nullptr without one
    const char* help;   // one paragraph, wrapped by the help
    // Puts the value (nullopt without one) into the reading; the usage error when it is refused.
    std::optional<QString> (*apply)(Reading& reading, const std::optional<QString>& value);
    // The box of the window's import that the option stands for, if it stands for one.
    std::optional<analysis::ImportField> field{};
};

// Every option, in the order the help lists them.
const std::vector<Option>& Options();

// The option an argument names, by its name or its alias; nullptr for none.
const Option* FindOption(const QString& argument);

// The import's messages with the options in the place of the dialog's boxes: "укажите в
// --weight буквы столбца" for "впишите в поле «Интервал (вес)» буквы столбца".
const analysis::FieldNames& OptionFieldNames();

// The option list of the help: each option with its value, and its help wrapped to 79 columns
// beside it (or under it, when the option is too long to leave room).
QString OptionsHelp();

}  // namespace batch
