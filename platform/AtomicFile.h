#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

// Every save of the program goes through here: the bytes go to a temporary file in the target's
// folder, which replaces the target only when everything was written. A failure raises
// EFolioError and leaves an existing file as it was.
void WriteFileAtomically(const QString& path, const QByteArray& bytes);
void WriteFileAtomically(const QString& path, const std::function<void(QIODevice&)>& writer);
