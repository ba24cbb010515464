#include "tools/foliotool/Command.h"

#include "docset/PackageEnvironment.h"
#include "docset/PackageFile.h"

#include <cstdio>

namespace {

int Convert(const QStringList& args) {
    if (args.size() != 2)
        return Fail(QStringLiteral("usage: convert IN OUT"));
    // A command writes where it is told or fails; no copy goes to the per-user folder.
    PackageEnvironment().perUserDataFolder = nullptr;
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(args[0]);
    TLoadedPackage package = ReadPackage(bytes);
    if (!package.set && package.kind != TPackageKind::None)
        return Fail(args[0] + QStringLiteral(": ") + package.error);
    if (!package.set)
        return Fail(args[0] + QStringLiteral(": not a package"));
    const std::optional<TPackageKind> format = PackageKindFor(args[1]);
    if (!format)
        return Fail(QStringLiteral("Unknown package extension of %1: use .qrb or .shf").arg(args[1]));
    if (*format == TPackageKind::Sheaflet) {
        int attachments = 0;
        for (const auto& item : package.set->fForms)
            if (item.object->fDataFormat == fmtUnknown || item.object->fDataFormat == fmtAttachment)
                ++attachments;
        if (attachments > 0)
            std::fprintf(stderr, "foliotool: %d attachment form(s) left out: a Sheaflet cannot carry them\n",
                         attachments);
    }
    const TSaveResult saved = SavePackage(*package.set, args[1], *format);
    for (const QString& message : saved.messages)
        std::fprintf(stderr, "foliotool: %s\n", qPrintable(message));
    if (!saved.Saved())
        return Fail(QStringLiteral("could not write ") + args[1]);
    return 0;
}

} // namespace

FOLIOTOOL_COMMAND(convert, "convert", "convert IN OUT          rewrite a package as .qrb or .shf (by OUT's extension)",
                  [](const QStringList& args) { return Convert(args); })
