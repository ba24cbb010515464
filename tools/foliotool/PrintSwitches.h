#pragma once

#include <QStringList>
#include <memory>

#include "docset/DocTreeModel.h"
#include "print/PrintRun.h"

// What the print commands (pcl, pdf, print) share: the package, its tree, the choices of the
// printer dialog from the switches, and the forms the switches select.
struct TToolPrintRun {
    std::unique_ptr<TDocSet> set;
    TDocTreeModel tree;
    TPrintRunOptions options;
    TTreeSelection selected;
};

extern const char kPrintSwitchesUsage[];

// Reads the package and the switches common to the print commands; leaves the positional
// arguments in args. Returns 0, or the exit code of the failure it reported.
int PreparePrintRun(QStringList& args, TToolPrintRun& run);

// Says on standard error where the run's job went, its pages and the chosen forms it left out.
void ReportRun(const QString& where, const TPrintRunResult& run);
// Writes a run's errors, and the forms the browser could not print, to standard error; 1 when
// there were any (a job that is missing forms is not a success), else 0.
int ReportRunErrors(const TPrintRunResult& run);
