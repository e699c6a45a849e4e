// velmora-batch's table of options: the command line is read from it, the help lists it, and the
// manual page and the user's manual name no option that it does not declare.
#include "batch/options.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <cstdint>

#include "batch/cli.h"

namespace {

// A file that can't be opened is recorded as a failure, but the test goes on with an empty text;
// the callers' own checks then fail as well, since no option words are found in it.
QString Text(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// "--name" words of a text (the manual page's "\-" read as "-").
QSet<QString> OptionWords(QString text) {
    // This has to come before the matching: the page writes "\-\-split", where no two hyphens
    // stand together, so the pattern below would find nothing in it.
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    QSet<QString> words;
    // The lookbehind refuses hyphens that continue a word or a longer row, so "a--b" and "---name"
    // give nothing. The last character must be a letter, so a dangling hyphen is left off:
    // "--top-" gives "--top".
    static const QRegularExpression word(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*[a-z]"));
    for (auto it = word.globalMatch(text); it.hasNext();) words << it.next().captured();
    return words;
}

// Names only, without aliases. A short form such as -h needs no entry here, because OptionWords
// collects nothing that starts with a single hyphen.
QSet<QString> Declared() {
    QSet<QString> names;
    for (const batch::Option& option : batch::Options()) names << option.name;
    return names;
}

// The manual's section on velmora-batch.
QString ManualSection() {
    const QString readme = Text(QStringLiteral(VELMORA_SOURCE_DIR "/docs/manual.md"));
    // The newline in front ties the match to a heading at the start of a line, not to a mention of
    // it within the text.
    const qsizetype start = readme.indexOf(QStringLiteral("\n## Batch runs: velmora-batch"));
    EXPECT_GE(start, 0);
    // Searching from start + 1 steps over the newline of this section's own heading, which would
    // otherwise be found again and give an empty section. A "###" heading doesn't match, so
    // subsections stay inside.
    const qsizetype end = readme.indexOf(QStringLiteral("\n## "), start + 1);
    // With no later heading the length is -1, which makes mid() take everything up to the end of
    // the manual.
    return readme.mid(start, end < 0 ? -1 : end - start);
}

TEST(BatchOptions, TheManualPagesAndTheUsageNameOnlyDeclaredOptions) {
    const QSet<QString> declared = Declared();
    const QString page = Text(QStringLiteral(VELMORA_SOURCE_DIR "/packaging/velmora-batch.1.in"));
    const std::pair<const char*, QString> texts[] = {
        {"the manual page", page},
        {"the manual", ManualSection()},
        {"the usage", batch::UsageText()},
    };
    for (const auto& [where, text] : texts) {
        SCOPED_TRACE(where);
        const QSet<QString> named = OptionWords(text);
        // Without this check, a text in which no option was found would pass, as the loop below
        // would have nothing to compare.
        EXPECT_FALSE(named.isEmpty());
        for (const QString& name : named)
            EXPECT_TRUE(declared.contains(name)) << name.toStdString() << " is not declared";
    }
    // Every option has an entry of its own under OPTIONS: a ".TP" (or ".TQ") line, then the
    // option in bold.
    const QString options = page.mid(page.indexOf(QStringLiteral("\n.SH OPTIONS")));
    QSet<QString> entries;
    const QStringList lines = options.split(QLatin1Char('\n'));
    // Starts at 1 because each line is judged together with the one before it.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i - 1] != ".TP" && lines[i - 1] != ".TQ") continue;
        // The prefix also lets through the macros that mix bold with another font, such as ".BR"
        // and ".BI". OptionWords then takes every name on the line, so one entry can serve several
        // options.
        if (!lines[i].startsWith(QStringLiteral(".B"))) continue;
        entries += OptionWords(lines[i]);
    }
    // The opposite direction of the loop above: there each name in a text must be declared, here
    // each declared option must have its entry.
    for (const batch::Option& option : batch::Options())
        EXPECT_TRUE(entries.contains(option.name)) << option.name << " has no entry in the page";
}

TEST(BatchOptions, TheHelpListsEveryOptionWithItsValueInATerminalsWidth) {
    const QString help = batch::HelpText();
    const QStringList lines = help.split(QLatin1Char('\n'));
    for (const batch::Option& option : batch::Options()) {
        // Builds the left column as the help should print it, for example "  --workbook КНИГА". An
        // alias follows the name after a comma, and a value that may be left out stands in
        // brackets.
        QString head = QStringLiteral("  ") + option.name;
        if (option.alias != nullptr) head += QStringLiteral(", ") + option.alias;
        if (option.value != nullptr)
            head += option.takes == batch::Option::Takes::MaybeValue
                        ? QStringLiteral(" [%1]").arg(QString::fromUtf8(option.value))
                        : QStringLiteral(" ") + QString::fromUtf8(option.value);
        // The head must fill the line or be followed by at least two spaces, the gap before the
        // description. With one space more text belongs to the head, such as a value the table
        // doesn't declare, and the line doesn't count.
        const qsizetype found = std::count_if(lines.begin(), lines.end(), [&](const QString& l) {
            return l == head || l.startsWith(head + QStringLiteral("  "));
        });
        // Exactly one: 0 means the option is missing or its head is written differently, 2 that it
        // is listed twice.
        EXPECT_EQ(found, 1) << head.toStdString();
        // Only the first two words of the description are looked for, since the wrapping may break
        // the full text over several lines.
        EXPECT_TRUE(help.contains(QString::fromUtf8(option.help).section(' ', 0, 1)))
            << option.name;
    }
    // The option list wraps to a terminal's width (the usage above it is the synopsis).
    const qsizetype list =
        lines.indexOf(QStringLiteral("  --workbook КНИГА     книга (.xlsx, .ods, "
                                     ".xls, .csv, GeoEAS, таблица через"));
    // Fatal, because indexOf gives -1 for a missing line and the loop below would then start by
    // reading lines[-1].
    ASSERT_GE(list, 0) << help.toStdString();
    // size() counts UTF-16 units, so a Cyrillic letter is one column here, not the two bytes it
    // takes in UTF-8.
    for (qsizetype i = list; i < lines.size(); ++i)
        EXPECT_LE(lines[i].size(), 79) << lines[i].toStdString();
}

// How the table reads an argument: a value taken whatever it looks like, the optional share of
// --split, the alias of --help, the first of help or an error winning.
TEST(BatchOptions, ReadsEachArgumentAsItsOptionTakesIt) {
    // A complete job for one book, so the outcome of each case depends on the arguments added
    // after it.
    const QStringList job = {"b.csv", "--weight", "A", "--content", "B", "--bins", "1;2"};
    using What = batch::Parsed::What;
    struct Case {
        QStringList arguments;
        What what;
        QString error{};  // the start of the usage error
    };
    // After --split a following option is left alone, while "150" is taken as the share and then
    // refused for its range. "-99" is accepted because --trim-below must have a value, so its
    // leading hyphen doesn't matter.
    const Case cases[] = {
        {job + QStringList{"--split", "40"}, What::Run},
        {job + QStringList{"--split", "--picture", "p.png"}, What::Run},
        {job + QStringList{"--split", "150"}, What::Error,
         "доля нижней совокупности «150» должна быть числом больше 0 и меньше 100"},
        {job + QStringList{"--trim-below", "-99"}, What::Run},
        {job + QStringList{"--sheet"}, What::Error, "после «--sheet» нужно значение"},
        {job + QStringList{"--sheet", "0"}, What::Error, "«0» для --sheet должно быть целым"},
        {job + QStringList{"--auto-bins", "x"}, What::Error, "«x» для --auto-bins должно быть"},
        {job + QStringList{"-h"}, What::Help},
        {QStringList{"--version", "--bogus"}, What::Version},
        {QStringList{"--bogus", "--help"}, What::Error, "неизвестный параметр «--bogus»"},
        // A value is the next argument, even one that looks like an option.
        {QStringList{"b.csv", "--weight", "--help", "--content", "B", "--bins", "1;2"}, What::Run},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const batch::Parsed parsed = batch::ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.what, c.what) << parsed.error.toStdString();
        // The cases that expect no error leave the start empty, which matches whatever is there;
        // for them the check of what decides.
        EXPECT_TRUE(parsed.error.startsWith(c.error)) << parsed.error.toStdString();
    }
    const batch::Job shared = batch::ParseCommandLine(job + QStringList{"--split", "40"}).job;
    EXPECT_TRUE(shared.split);
    // The share is typed in percent and kept as a fraction: 40 becomes 0.4.
    EXPECT_EQ(shared.share, 0.4);
    const batch::Job whole =
        batch::ParseCommandLine(job + QStringList{"--split", "--picture", "p.png"}).job;
    EXPECT_TRUE(whole.split);
    // No share is stored when none is typed, so split alone tells that the split was asked for.
    EXPECT_FALSE(whole.share);
    EXPECT_EQ(whole.picture, "p.png");
    EXPECT_EQ(batch::ParseCommandLine(job + QStringList{"--trim-below", "-99"}).job.rules.trimBelow,
              -99.0);
    EXPECT_EQ(
        batch::ParseCommandLine({"b.csv", "--weight", "--help", "--content", "B", "--bins", "1;2"})
            .job.weight,
        "--help");
}

// --populations, --bootstrap and --seed: the values each takes into the job and the ones it
// refuses; the bootstrap and the seed belong to a fit, which only books get.
TEST(BatchOptions, ReadsThePopulationsTheBootstrapAndTheSeed) {
    const QStringList job = {"b.csv", "--weight", "A", "--content", "B", "--bins", "1;2"};
    struct Good {
        QStringList arguments;
        int populations, bootstrap;
        std::uint64_t seed;
    };
    // The columns after the arguments are populations, bootstrap and seed: auto is kept as 0, and
    // 200 and 1 are the defaults. The fourth row gives --bootstrap before --populations, so
    // whether it belongs to a fit can't be decided until the whole line is read. The last seed is
    // the largest 64-bit value.
    const Good good[] = {
        {{"--populations", "auto"}, 0, 200, 1},
        {{"--populations", "1"}, 1, 200, 1},
        {{"--populations", "4", "--bootstrap", "0"}, 4, 0, 1},
        {{"--bootstrap", "1000", "--populations", "2", "--seed", "0"}, 2, 1000, 0},
        {{"--populations", "3", "--seed", "18446744073709551615"}, 3, 200, UINT64_MAX},
    };
    for (const Good& c : good) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const batch::Parsed parsed = batch::ParseCommandLine(job + c.arguments);
        ASSERT_EQ(parsed.what, batch::Parsed::What::Run) << parsed.error.toStdString();
        EXPECT_TRUE(parsed.job.mixture);
        EXPECT_EQ(parsed.job.populations, c.populations);
        EXPECT_EQ(parsed.job.bootstrap, c.bootstrap);
        EXPECT_EQ(parsed.job.seed, c.seed);
    }
    EXPECT_FALSE(batch::ParseCommandLine(job).job.mixture);

    struct Bad {
        QStringList arguments;
        QString error;  // the start of the usage error
    };
    // The seed 18446744073709551616 is 2^64, one more than fits, and must be refused, not wrapped
    // to 0. "1e3" is refused although it equals 1000, and "Auto" because the case of the letters
    // counts. The last two rows have valid values but no fit to use them.
    const Bad bad[] = {
        {{"--populations", "0"}, "--populations «0»: нужно auto, 1, 2, 3 или 4"},
        {{"--populations", "5"}, "--populations «5»"},
        {{"--populations", "Auto"}, "--populations «Auto»"},
        {{"--populations", "2,5"}, "--populations «2,5»"},
        {{"--populations"}, "после «--populations» нужно значение"},
        {{"--populations", "2", "--bootstrap", "-1"}, "--bootstrap «-1»: нужно целое число от 0"},
        {{"--populations", "2", "--bootstrap", "100001"}, "--bootstrap «100001»"},
        {{"--populations", "2", "--bootstrap", "1e3"}, "--bootstrap «1e3»"},
        {{"--populations", "2", "--seed", "-3"}, "--seed «-3»: нужно целое число от 0 до"},
        {{"--populations", "2", "--seed", "18446744073709551616"}, "--seed «18446744073709551616»"},
        {{"--populations", "2", "--seed", "x"}, "--seed «x»"},
        {{"--bootstrap", "50"}, "--bootstrap — для совокупностей по максимуму правдоподобия"},
        {{"--seed", "5"}, "--seed — для совокупностей"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const batch::Parsed parsed = batch::ParseCommandLine(job + c.arguments);
        EXPECT_EQ(parsed.what, batch::Parsed::What::Error);
        EXPECT_TRUE(parsed.error.startsWith(c.error)) << parsed.error.toStdString();
    }
    // The value 2 is valid in itself; it is refused because the input is a saved analysis and not
    // a book.
    const batch::Parsed analysis =
        batch::ParseCommandLine({"a.velmora", "--picture", "p.png", "--populations", "2"});
    EXPECT_EQ(analysis.what, batch::Parsed::What::Error);
    EXPECT_TRUE(analysis.error.startsWith("--populations считается при расчёте книг"));
}

// --top-cut: alone the standard candidates, with a value the caps typed too; a value that is no
// list of caps above 0 is refused. --bootstrap and --seed serve it as they serve --populations.
TEST(BatchOptions, ReadsTheTopCutAndItsCaps) {
    const QStringList job = {"b.csv", "--weight", "A", "--content", "B", "--bins", "1;2"};
    struct Good {
        QStringList arguments;
        QString typed;
        int bootstrap;
        std::uint64_t seed;
    };
    // The caps are kept as typed: semicolons separate them, and either a comma or a point marks
    // the decimals, so "5;8;12,5" is three caps. In the fourth row --bootstrap isn't taken as the
    // list, and the typed text stays empty.
    const Good good[] = {
        {{"--top-cut"}, "", 200, 1},
        {{"--top-cut", "5;8;12,5"}, "5;8;12,5", 200, 1},
        {{"--top-cut", "2.5"}, "2.5", 200, 1},
        {{"--top-cut", "--bootstrap", "50", "--seed", "9"}, "", 50, 9},
        {{"--bootstrap", "0", "--top-cut", "7"}, "7", 0, 1},
    };
    for (const Good& c : good) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const batch::Parsed parsed = batch::ParseCommandLine(job + c.arguments);
        ASSERT_EQ(parsed.what, batch::Parsed::What::Run) << parsed.error.toStdString();
        EXPECT_TRUE(parsed.job.topCut);
        // The two calculations are switched on separately, though they share the bootstrap and the
        // seed.
        EXPECT_FALSE(parsed.job.mixture);
        EXPECT_EQ(parsed.job.topCutTyped, c.typed);
        EXPECT_EQ(parsed.job.bootstrap, c.bootstrap);
        EXPECT_EQ(parsed.job.seed, c.seed);
    }
    EXPECT_FALSE(batch::ParseCommandLine(job).job.topCut);

    // One bad item refuses the whole list, as in "5;0". "1,2,3" fails because the comma is a
    // decimal mark, not a separator. "-2" is still read as the value despite its hyphen, since the
    // error quotes it.
    for (const char* list : {"5;x", "0", "-2", "5;0", "1,2,3", ";"}) {
        SCOPED_TRACE(list);
        const batch::Parsed parsed = batch::ParseCommandLine(job + QStringList{"--top-cut", list});
        EXPECT_EQ(parsed.what, batch::Parsed::What::Error);
        EXPECT_TRUE(parsed.error.startsWith(
            QStringLiteral("--top-cut «%1»: нужны числа больше 0").arg(list)))
            << parsed.error.toStdString();
    }
    // Refused even without a list of caps: the option itself needs a book.
    const batch::Parsed analysis =
        batch::ParseCommandLine({"a.velmora", "--picture", "p.png", "--top-cut"});
    EXPECT_EQ(analysis.what, batch::Parsed::What::Error);
    EXPECT_TRUE(analysis.error.startsWith("--top-cut считается при расчёте книг"));
}

}  // namespace
