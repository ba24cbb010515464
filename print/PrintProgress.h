#pragma once

#include "print/PrintRun.h"

class QStatusBar;
class QWidget;

// A print run with a progress dialog over the window: pages put in the job of the pages chosen,
// then the job going out. Cancel stops the run and nothing of it prints.
TPrintRunResult RunPrintWithProgress(QWidget* parent, const TDocTreeModel& tree, TPrintRunOptions options,
                                     const TTreeSelection& selected = {});

// What a run comes to, said once: a failure through the prompt, else the print server's job in
// the status bar.
void ShowPrintRunResult(const TPrintRunResult& run, QStatusBar* statusBar);
