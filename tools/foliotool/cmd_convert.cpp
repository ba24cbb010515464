#include "tools/foliotool/Command.h"

#include "app/Session.h"
#include "docset/DocTreeModel.h"
#include "docset/PackageEnvironment.h"
#include "docset/PackageFile.h"

#include <cstdio>

namespace {

// Deletes (or undeletes) the named forms as the tree's Delete does: a name stands for its form,
// or for every borrower's form of a group. Empty on success, else what went wrong.
QString MarkDeleted(TSession& session, const QStringList& names, bool deleted) {
    TDocTreeModel tree;
    tree.Build(session.Set());
    QList<TTreeNode*> nodes;
    for (const QString& name : names) {
        TTreeNode* node = tree.FindForm(name);
        if (!node)
            return QStringLiteral("no form named %1").arg(name);
        if (node->info.fForm->fDeleted != deleted)
            nodes << node;
    }
    // Nobody logs in here: an attachment, whose deletion changes the server's copy, is refused.
    if (!session.ToggleDeleted(nodes, tree))
        return QStringLiteral("an attachment is deleted or undeleted only after a log-in (in Folioview)");
    return QString();
}

int Convert(QStringList args) {
    const QString toDelete = TakeOption(args, QStringLiteral("--delete"));
    const QString toUndelete = TakeOption(args, QStringLiteral("--undelete"));
    if (args.size() != 2)
        return Fail(QStringLiteral("usage: convert IN OUT [--delete FORM,...] [--undelete FORM,...]"));
    // A command writes where it is told or fails; no copy goes to the per-user folder.
    PackageEnvironment().perUserDataFolder = nullptr;
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(args[0]);
    TLoadedPackage package = ReadPackage(bytes);
    if (!package.set && package.kind != TPackageKind::None)
        return Fail(args[0] + QStringLiteral(": ") + package.error);
    if (!package.set)
        return Fail(args[0] + QStringLiteral(": not a package"));
    TSession session;
    session.Replace(std::move(package.set));
    for (const auto& [names, deleted] : {std::pair{toDelete, true}, std::pair{toUndelete, false}}) {
        if (names.isEmpty())
            continue;
        const QString problem = MarkDeleted(session, names.split(u',', Qt::SkipEmptyParts), deleted);
        if (!problem.isEmpty())
            return Fail(args[0] + QStringLiteral(": ") + problem);
    }
    TDocSet& set = *session.Set();
    const std::optional<TPackageKind> format = PackageKindFor(args[1]);
    if (!format)
        return Fail(QStringLiteral("Unknown package extension of %1: use .qrb or .shf").arg(args[1]));
    if (*format == TPackageKind::Sheaflet) {
        int attachments = 0;
        for (const auto& item : set.fForms)
            if (item.object->fDataFormat == fmtUnknown || item.object->fDataFormat == fmtAttachment)
                ++attachments;
        if (attachments > 0)
            std::fprintf(stderr, "foliotool: %d attachment form(s) left out: a Sheaflet cannot carry them\n",
                         attachments);
    }
    // Written as Folioview writes a set; a failure is in the messages.
    const TSaveResult saved = session.Write(args[1], stALL, *format).result;
    for (const QString& message : saved.messages)
        std::fprintf(stderr, "foliotool: %s\n", qPrintable(message));
    if (!saved.Saved())
        return Fail(QStringLiteral("could not write ") + args[1]);
    return 0;
}

} // namespace

FOLIOTOOL_COMMAND(convert, "convert",
                  "convert IN OUT [--delete FORM,...] [--undelete FORM,...]   rewrite a package as .qrb or .shf (by "
                  "OUT's extension), the named forms deleted or undeleted",
                  [](const QStringList& args) { return Convert(args); })
