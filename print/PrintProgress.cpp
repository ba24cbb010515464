#include "print/PrintProgress.h"

#include "platform/Prompt.h"

#include <QApplication>
#include <QProgressDialog>
#include <QStatusBar>

TPrintRunResult RunPrintWithProgress(QWidget* parent, const TDocTreeModel& tree, TPrintRunOptions options,
                                     const TTreeSelection& selected) {
    QProgressDialog progress(parent);
    progress.setObjectName("dlgPrintProgress");
    progress.setWindowTitle("Printing");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400); // a short run finishes before anything shows
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const QString printer = options.printerName.trimmed();
    const bool drawn = options.gdi;
    options.progress = [&](const TPrintProgress& step) {
        if (step.phase == TPrintProgress::Building)
            progress.setLabelText(QString("Preparing page %1 of %2...").arg(step.done).arg(step.total));
        else if (drawn)
            progress.setLabelText(
                QString("Printing page %1 of %2 on %3...").arg(step.done).arg(step.total).arg(printer));
        else
            progress.setLabelText(QString("Sending the job to %1: %2 of %3 KB...")
                                      .arg(printer)
                                      .arg((step.done + 1023) / 1024)
                                      .arg((step.total + 1023) / 1024));
        // Kept in int range: a job is counted in kilobytes when bytes would overflow.
        const bool large = step.total > 1'000'000'000;
        progress.setMaximum(int(large ? step.total / 1024 : step.total));
        progress.setValue(int(large ? step.done / 1024 : step.done));
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TPrintRunResult run = RunPrint(tree, options, selected);
    QApplication::restoreOverrideCursor();
    return run;
}

void ShowPrintRunResult(const TPrintRunResult& run, QStatusBar* statusBar) {
    const QString failure = PrintFailureMessage(run);
    if (!failure.isEmpty())
        ShowMessageBox(failure, run.started ? TMessageKind::Error : TMessageKind::Information);
    else if (statusBar)
        statusBar->showMessage(PrintJobStatusText(run), 30000);
    if (const QString missing = MissingFormsMessage(run); !missing.isEmpty())
        ShowMessageBox(missing, TMessageKind::Warning);
}
