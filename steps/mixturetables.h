#pragma once

// The texts of the "Смесь" tab, made from a fit by maximum likelihood without a window: the tab
// shows them, copies them and writes them as CSV.

#include <QList>
#include <QString>
#include <QStringList>

#include "analysis/mixture.h"
#include "state/dataset.h"
#include "steps/populationtables.h"

struct MixtureText {
    // The line over the tables: the data set, k and how it was chosen, the samples and those
    // censored, the starts that reached the best, the resamples; a note when EM stopped at its
    // iteration limit. Without a fit: what the problem is and what to do.
    QString summary;
    // One row per figure ("Доля, %", "Медиана", "σ ln", "σ lg", "Среднее", "CV"; on the linear
    // axis "Доля, %", "Среднее", "Ст. откл.", "CV"), a column per population in rising median
    // or mean, each followed by its 95 % interval when the bootstrap ran.
    TableText populations;
    // One row per k tried: its log-likelihood and BIC, "выбрано" for the k of the fit, or why it
    // was not fitted.
    TableText likelihood;
    // One row per pair of neighbouring populations: the threshold ("нет порога" when none), its
    // interval, and the shares of each population on the wrong side, in %.
    TableText thresholds;
};

// `populations`: the choice the fit was asked for, 0 "авто" or 1..4.
MixtureText MixtureTables(DataSetId dataSet, int populations,
                          const analysis::MixtureResult& result);

// The tab's tables as rows of cells: a title row before each table ("Смесь" with the summary
// after ". ", "Пороги", "Число совокупностей"), then its headers and rows; an empty row between
// tables. A table without columns has its title row only.
QList<QStringList> MixtureTablesText(const MixtureText& text);
