#include "platform/AtomicFile.h"

#include "platform/Errors.h"

#include <QSaveFile>

void WriteFileAtomically(const QString& path, const std::function<void(QIODevice&)>& writer) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFolioError(QStringLiteral("Cannot create file %1: %2").arg(path, file.errorString()));
    try {
        writer(file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw EFolioError(QStringLiteral("Cannot write file %1: %2").arg(path, file.errorString()));
}

void WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    WriteFileAtomically(path, [&bytes](QIODevice& out) {
        if (out.write(bytes) != bytes.size())
            throw EFolioError(QStringLiteral("Cannot write file: %1").arg(out.errorString()));
    });
}
