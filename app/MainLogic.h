#pragma once

#include "docset/DocSet.h"
#include "docset/DocTreeModel.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The main window's rules that need no widgets: the status panels, the command messages and the
// file-type decisions. The tree's layout is the document tree model's.

// One status-bar panel.
struct TStatusPanel {
    int image = -1;
    QString text;
    QString hint;
    int width = -1; // -1: as laid out
};

struct TStatusInputs {
    const TDocSet* set = nullptr;
    bool online = false;
    bool multiUser = false;
    int selectedPages = 0;
    int additionalCopies = 0;
    QString unreachableServer; // the document server's host while it cannot be reached
};
std::vector<TStatusPanel> StatusPanels(const TStatusInputs& in);
// The hint of the status bar's left part (errors and missing forms).
QString ErrorsHint(const TDocSet* set);

// "--help" or "-h" among the arguments (after the program): the usage goes to standard output
// and the program ends, as Linux programs do.
bool AsksForUsage(const QStringList& arguments);
// The switches the program takes, for standard output.
QString CommandLineUsage();

// The main window's caption: "Folioview", and for an open set " - " and the borrower of its
// first form in the tree.
QString MainWindowCaption(const TDocTreeModel* tree);

// The deleted-forms message: the descriptions (each once) and the command's closing sentence.
QString DeletedFormsMessage(const QStringList& descriptions, const QString& closing);

// What Open does with a file, by its extension.
enum class TOpenAction { Nothing, Package, Pdf, Unsupported, Viewer };
TOpenAction OpenActionFor(const QString& fileName);
// The three characters after the last ".", upper-cased.
QString ExtensionOf(const QString& fileName);

extern const char* const kOpenFilter;
extern const char* const kSaveFilter;
// The name a save takes: the extension of the chosen filter (1-based in kSaveFilter) when the
// name has another one.
QString NameForSaveFilter(const QString& name, int filterIndex);
extern const char* const kAttachFilter;

// "Name|patterns|Name|patterns" (the program's filter lists) as a file dialog's name filters:
// "Name (patterns)", the patterns shown once even where the name already lists them.
QStringList QtNameFilters(const QString& filter);

// The message for a package file that could not be read: the file and what is wrong with it.
QString PackageUnreadableMessage(const QString& fileName, const QString& why);
// The message after a package was read with problems (pages cut short and the like).
QString PackageProblemsMessage(const QString& fileName, const QStringList& problems);

// What the status bar says after a PDF was saved: where, how many pages, and the chosen forms
// a PDF cannot carry.
QString PdfSavedMessage(const QString& fileName, int pages, const QStringList& leftOut);
// The PDF's title: the package's name and worksheet number.
QString PdfTitle(const TDocSet& set);

// The About text: versions, and where the settings, the logs and the package histories are kept
// (the histories where the options put them), and where the log-in is remembered.
QString AboutText(const QString& settingsFile, const QString& dataFolder, const QString& historyFolder,
                  const QString& accountPlace);

// Empty when the file may be attached, else the security message.
QString AttachmentRefusal(const QString& fileName);
// Empty when the set's package format has a place for attachments, else what the user is told
// before anything is attached.
QString AttachmentPlaceRefusal(const TDocSet& set);
// The question before Save As writes a Sheaflet: what the format leaves out, by name.
QString SheafletSaveQuestion(const TDocSet& set);

// Attaches a file to the set: refreshes the attachment of the same file name, or adds a new
// form at the end. Returns the form; `refreshed` tells which happened. Raises EFolioError when
// the file cannot be read.
TDocSetForm* AttachFileToSet(TDocSet& set, const QString& path, bool& refreshed);

// The error window's masking of log-in data; nothing is masked while Ctrl+Shift are held.
QStringList MaskLoginLines(const QStringList& lines, bool ctrlShiftHeld);

// "Some message" for the errors report: each error's text followed by two line feeds.
QString DocSetErrorsReport(const TDocSet& set);

// --- printing

// The Print button prints all when nothing or only the top node is selected, else the selection.
bool PrintButtonPrintsAll(const QList<const TTreeNode*>& selected);
// The printer dialog comes before a run unless the "PrinterDlg" setting is 2 (never) or the
// printer has been set for this batch.
inline bool ShowPrinterDialogBeforeRun(int printerDlgSetting, bool printerHasBeenSet) {
    return printerDlgSetting != 2 && !printerHasBeenSet;
}
// After a run or a confirmed Printer Setup the printer counts as set unless the setting asks for
// the dialog every time (0).
inline bool PrinterHasBeenSetAfterRun(int printerDlgSetting, bool printerHasBeenSet) {
    return printerDlgSetting != 0 || printerHasBeenSet;
}
// After the options changed the setting: set only when the dialog is never to be shown.
inline bool PrinterHasBeenSetForSetting(int printerDlgSetting) { return printerDlgSetting == 2; }
// The update check of a start is due when at least intervalDays have passed since the last
// check (dates "MM/dd/yyyy"); a date that cannot be read counts as long ago.
bool UpdateCheckDue(const QString& lastChecked, const QString& today, int intervalDays);
