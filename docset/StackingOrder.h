#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TDocSet;
class TDocTreeModel;

// Stacking orders: one line per plan code in "PLANCODE.ORD", the plan code followed by each
// form name in tree order, every name preceded by the byte 0xFD. The text is in the printer's
// 8-bit code page; lines end with CR LF.

inline constexpr const char* kPlanCodeOrderFileName = "PLANCODE.ORD";

// Where the file lives. The transfer folder's parent ("../LENDER/XFER" gives "../LENDER/"), a
// relative one walked up from the program's folder one "../" at a time (a base that already
// ends in "/" stays as it is), is used when it names a LENDER folder that exists; else the file
// is in the history folder, or the per-user folder when that is empty or missing, made when
// needed.
QString PlanCodeOrderFileFor(const QString& programFolder, const QString& fillDir, const QString& historyDir,
                             const QString& perUserFolder);
// The same with the program's folder and settings ("FillDir", "Shflet History Dir").
QString PlanCodeOrderFile();

// The entries in the file's bytes (empty lines skipped), and the bytes of entries.
QStringList ParsePlanCodeOrders(const QByteArray& bytes);
QByteArray PlanCodeOrdersBytes(const QStringList& entries);
// The entries of the file; none when it does not exist. Raises EFolioError when it cannot be read.
QStringList ReadPlanCodeOrders(const QString& file);
// Raises EFolioError when the file cannot be written; a file that existed is left as it was.
void WritePlanCodeOrders(const QString& file, const QStringList& entries);

// The first field of an entry.
QString PlanCodeOfEntry(const QString& entry);
// The entry for the tree as it stands: the plan code, then U+00FD and the form name of every
// form node (a child of the root, or an attachment) in tree order.
QString StackingOrderEntry(const QString& planCode, const TDocTreeModel& tree);
// Replaces the first entry of the plan code (compared exactly) or appends one; gives the list.
QStringList ReplacePlanCodeOrder(QStringList entries, const QString& entry);
// Every entry of the plan code removed.
QStringList RemovePlanCodeOrder(QStringList entries, const QString& planCode);

// Reads the file, puts the tree's order for its set's plan code in it and writes it back.
void SavePlanCodeOrder(const QString& file, const TDocTreeModel& tree);

// The "Save Stacking Order" command, as the main window runs it.
struct TSaveStackingOrderSteps {
    std::function<void()> authenticate;        // the authenticate action
    std::function<bool(QString&)> askPlanCode; // the plan-code window; false when cancelled
    bool ctrlHeld = false;                     // Ctrl lets an unauthenticated user save
};
enum class TStackingOrderSaved { Saved, NoPlanCode, Locked };
// Authenticates first when the set is not; with an authenticated set (or Ctrl held) asks for a
// missing plan code and writes the order; otherwise tells the user the order is locked.
TStackingOrderSaved SaveStackingOrder(const TDocTreeModel& tree, const QString& file,
                                      const TSaveStackingOrderSteps& steps);

// On loading: a set without a stacking order of its own takes the file's entries (when the
// file exists), and a set with a plan code is sorted into its plan code's order.
void ApplyStoredStackingOrder(TDocSet& set, const QString& file);
