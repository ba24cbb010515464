#include "tools/foliotool/Command.h"

#include "docset/PackageFile.h"

namespace {

int Convert(const QStringList& args) {
    if (args.size() != 2)
        return Fail(QStringLiteral("usage: convert IN OUT"));
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(args[0]);
    TLoadedPackage package = ReadPackage(bytes);
    if (!package.set)
        return Fail(args[0] + QStringLiteral(": not a package"));
    const QString savedTo = WritePackage(*package.set, args[1]);
    if (savedTo != args[1])
        return Fail(QStringLiteral("could not write ") + args[1]);
    return 0;
}

} // namespace

FOLIOTOOL_COMMAND(convert, "convert", "convert IN OUT          rewrite a package as .qrb or .shf (by OUT's extension)",
                  [](const QStringList& args) { return Convert(args); })
