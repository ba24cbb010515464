#include "platform/Files.h"

#include "platform/Prompt.h"

#include <QFile>
#include <QFileInfo>

QString FileNamePart(const QString& path) {
    qsizetype cut = -1;
    for (QChar delimiter : {u'\\', u'/', u':'})
        cut = std::max(cut, path.lastIndexOf(delimiter));
    return path.mid(cut + 1).left(64);
}

namespace {
// The read-only attribute is the owner's write bit: a flag on the file, whoever asks.
bool HasReadOnlyAttribute(const QString& fileName) {
    const QFileInfo info(fileName);
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}
} // namespace

bool IsFileReadOnly(const QString& fileName, bool silent, bool reset) {
    if (!HasReadOnlyAttribute(fileName))
        return false;
    if (!reset)
        return true;
    if (!silent) {
        const QString question = fileName + " is marked as Read-Only.  Reset it so you can save modifications?";
        if (AskQuestion(question, TPromptButtons::YesNo) != TPromptAnswer::Yes)
            return true;
    }
    QFile file(fileName);
    if (!file.setPermissions(file.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser))
        return true;
    return HasReadOnlyAttribute(fileName);
}
