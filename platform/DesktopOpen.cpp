#include "platform/DesktopOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Web addresses go to the browser; everything else is a file.
bool IsWebAddress(const QString& path) {
    return path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

bool OpenThroughQt(const QString& path) {
    return QDesktopServices::openUrl(IsWebAddress(path) ? QUrl(path) : QUrl::fromLocalFile(path));
}

TDesktopOpener& Opener() {
    static TDesktopOpener opener = OpenThroughQt;
    return opener;
}

} // namespace

TDesktopOpener SetDesktopOpener(TDesktopOpener opener) {
    TDesktopOpener previous = std::move(Opener());
    Opener() = opener ? std::move(opener) : TDesktopOpener(OpenThroughQt);
    return previous;
}

QString OpenWithDesktop(const QString& path) {
    if (Opener()(path))
        return QString();
    if (IsWebAddress(path))
        return QStringLiteral("No web browser could open %1.").arg(path);
    return QStringLiteral("No program could open \"%1\".\n\nThe file is kept at %2. Open it from there, or choose "
                          "a program for files of this type in your desktop's settings.")
        .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(path));
}
