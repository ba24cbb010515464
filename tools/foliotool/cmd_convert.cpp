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
    if (!package.set)
        return Fail(args[0] + QStringLiteral(": not a package"));
    if (args[1].endsWith(QLatin1String(".shf"), Qt::CaseInsensitive)) {
        int attachments = 0;
        for (const auto& item : package.set->fForms)
            if (item.object->fDataFormat == fmtUnknown || item.object->fDataFormat == fmtAttachment)
                ++attachments;
        if (attachments > 0)
            std::fprintf(stderr, "foliotool: %d attachment form(s) left out: a Sheaflet cannot carry them\n",
                         attachments);
    }
    const QString savedTo = WritePackage(*package.set, args[1]);
    if (savedTo != args[1])
        return Fail(QStringLiteral("could not write ") + args[1]);
    return 0;
}

} // namespace

FOLIOTOOL_COMMAND(convert, "convert", "convert IN OUT          rewrite a package as .qrb or .shf (by OUT's extension)",
                  [](const QStringList& args) { return Convert(args); })
