#pragma once

// The texts of the "Ураганные пробы" tab, made from a top-cut workbench without a window: the tab
// shows them, copies them and writes them as CSV.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "analysis/topcut.h"
#include "state/dataset.h"
#include "steps/populationtables.h"

struct TopCutText {
    // The line over the tables: the data set, the samples, the resamples of the bootstrap and
    // the cap applied. Without a result: what the problem is and what to do.
    QString summary;
    // One row per candidate cap: "Порог", "Откуда", "Проб выше", "Их вес", "Среднее",
    // "Металла снято, %", "CV до", "CV после", and when the bootstrap ran "95 % ДИ среднего" and
    // "Сдвиг больше неопределённости" ("да"/"нет").
    TableText caps;
    // The statistics without a cap and, with a cap applied, beside them with it.
    TableText statistics;
    // "Дециль", "Металл, %", "Проб", "Среднее": deciles 1..10.
    TableText deciles;
    // "Перцентиль", "Металл, %", "Проб", "Среднее": percentiles 91..100 and the halves of the
    // top one.
    TableText percentiles;
    // "Правило", "Выполнено": the five rules of the decile analysis, "да" or "нет".
    TableText rules;
};

// Where a cap came from, in Russian: "P95", "порог смеси", "отрезок", "свой".
QString CapSourceName(const std::string& from);

// `applied`: the cap applied as a what-if, if any.
TopCutText TopCutTables(DataSetId dataSet, const analysis::TopCutResult& result,
                        std::optional<double> applied);

// The row of `result.caps` whose cap is `applied`, or -1.
int AppliedCapRow(const analysis::TopCutResult& result, std::optional<double> applied);

// The tab's tables as rows of cells: a title row before each table ("Ураганные пробы" with the
// summary after ". ", "Статистика", "Децили", "Перцентили верхнего дециля", "Правила"), then its
// headers and rows; an empty row between tables. A table without columns has its title row only.
QList<QStringList> TopCutTablesText(const TopCutText& text);
