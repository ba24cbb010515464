/*
 * Keeps the stacking-order file: one entry per plan code, holding the plan code and then the form
 * names of the tree, separated by U+00FD. SaveStackingOrder checks authentication and the plan
 * code, then SavePlanCodeOrder reads the whole file, replaces or appends the set's entry and
 * writes every entry back. ApplyStoredStackingOrder feeds the stored entries into a set on
 * loading. Parsing, byte building and entry edits work on values only, so they run without
 * touching files.
 */
#include "docset/StackingOrder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "docset/DocTreeModel.h"
#include "platform/Ansi.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"

namespace {

// Splits an entry into its fields; PlanCodeOfEntry takes the text before the first one.
constexpr QChar kField(0x00FD);

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString PlanCodeOrderFileFor(const QString& programFolder, const QString& fillDir, const QString& historyDir,
                             const QString& perUserFolder) {
    // The transfer folder's parent.
    QString candidate = fillDir.left(fillDir.lastIndexOf(QLatin1Char('/')) + 1) + kPlanCodeOrderFileName;
    // Each leading "../" is stripped and the base cut back to its last slash. For example,
    // "C:/App/bin" with "../LENDER/PLANCODE.ORD" gives "C:/App/LENDER/PLANCODE.ORD".
    if (candidate.startsWith(QLatin1String("../"))) {
        QString base = programFolder;
        while (candidate.startsWith(QLatin1String("../"))) {
            if (!base.endsWith(QLatin1Char('/')))
                base = base.left(base.lastIndexOf(QLatin1Char('/')) + 1);
            candidate.remove(0, 3);
        }
        candidate = base + candidate;
    }
    // The toUpper makes the LENDER test ignore case; only the folder must exist, not the file.
    if (candidate.toUpper().contains(QLatin1String("LENDER")) && QFileInfo(candidate).dir().exists())
        return candidate;

    QString folder = historyDir;
    // A blank or missing history folder falls back to the per-user folder, which mkpath then
    // creates when needed.
    if (folder.trimmed().isEmpty() || !QDir(folder).exists())
        folder = perUserFolder;
    QDir().mkpath(folder);
    return WithSlash(folder) + kPlanCodeOrderFileName;
}

QString PlanCodeOrderFile() {
    return PlanCodeOrderFileFor(QCoreApplication::applicationDirPath(), GetFillDir(), GetShfletHistoryDir(QString()),
                                PerUserDataFolder());
}

QStringList ReadPlanCodeOrders(const QString& file) {
    QStringList entries;
    QFile f(file);
    if (!f.exists())
        return entries;
    if (!f.open(QIODevice::ReadOnly))
        throw EFolioError(QStringLiteral("Cannot read %1: %2").arg(file, f.errorString()));
    return ParsePlanCodeOrders(f.readAll());
}

QStringList ParsePlanCodeOrders(const QByteArray& bytes) {
    QStringList entries;
    // Splitting on LF and chopping a trailing CR reads CR LF lines. Empty lines are dropped, so
    // the final CR LF adds no entry.
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            entries << FromAnsi(line);
    }
    return entries;
}

QByteArray PlanCodeOrdersBytes(const QStringList& entries) {
    QByteArray bytes;
    for (const QString& entry : entries)
        bytes += ToAnsi(entry) + "\r\n";
    return bytes;
}

void WritePlanCodeOrders(const QString& file, const QStringList& entries) {
    WriteFileAtomically(file, PlanCodeOrdersBytes(entries));
}

// With no separator in the entry, the whole entry is the plan code.
QString PlanCodeOfEntry(const QString& entry) { return entry.section(kField, 0, 0); }

QString StackingOrderEntry(const QString& planCode, const TDocTreeModel& tree) {
    QString entry = planCode;
    // Only nodes with data that are form nodes add a name, in the order Next walks from the root.
    for (const TTreeNode* node = tree.Root(); node; node = tree.Next(node))
        if (node->HasData() && node->IsFormNode())
            entry += kField + node->info.fForm->fName;
    return entry;
}

QStringList ReplacePlanCodeOrder(QStringList entries, const QString& entry) {
    const QString planCode = PlanCodeOfEntry(entry);
    // Only the first matching entry is replaced; any later entries with the same plan code stay.
    for (QString& existing : entries)
        if (PlanCodeOfEntry(existing) == planCode) {
            existing = entry;
            return entries;
        }
    entries << entry;
    return entries;
}

QStringList RemovePlanCodeOrder(QStringList entries, const QString& planCode) {
    entries.removeIf([&](const QString& entry) { return PlanCodeOfEntry(entry) == planCode; });
    return entries;
}

void SavePlanCodeOrder(const QString& file, const TDocTreeModel& tree) {
    const TDocSet* set = tree.DocSet();
    if (!set)
        return;
    // Entries of other plan codes are kept; a read error throws before anything is written.
    WritePlanCodeOrders(file, ReplacePlanCodeOrder(ReadPlanCodeOrders(file), StackingOrderEntry(set->fPlanCode, tree)));
}

TStackingOrderSaved SaveStackingOrder(const TDocTreeModel& tree, const QString& file,
                                      const TSaveStackingOrderSteps& steps) {
    TDocSet* set = tree.DocSet();
    // The authenticate step may set fAuthenticated, which is why the next check reads it again.
    if (set && !set->fAuthenticated && steps.authenticate)
        steps.authenticate();
    // Holding Ctrl passes this check even without a set, which then ends at NoPlanCode.
    if (!(set && set->fAuthenticated) && !steps.ctrlHeld) {
        ShowMessageBox(QStringLiteral(
                           "The plan code order has been locked for this document set and can not be saved."),
                       TMessageKind::Information);
        return TStackingOrderSaved::Locked;
    }
    if (!set)
        return TStackingOrderSaved::NoPlanCode;
    // The prompt is shown only for an empty code. A cancelled prompt, or a code of only spaces,
    // ends at NoPlanCode.
    if (set->fPlanCode.isEmpty()) {
        QString planCode;
        if (steps.askPlanCode && steps.askPlanCode(planCode))
            set->fPlanCode = planCode;
    }
    if (set->fPlanCode.trimmed().isEmpty())
        return TStackingOrderSaved::NoPlanCode;
    SavePlanCodeOrder(file, tree);
    return TStackingOrderSaved::Saved;
}

void ApplyStoredStackingOrder(TDocSet& set, const QString& file) {
    // A set that already has entries keeps them; forms are reordered only when the set has a plan
    // code.
    if (set.fPlanCodeOrder.isEmpty() && QFile::exists(file))
        set.fPlanCodeOrder = ReadPlanCodeOrders(file);
    if (!set.fPlanCode.isEmpty())
        set.ReorderForms();
}
