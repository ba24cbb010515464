#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <vector>

// Who may read a file the program writes.
enum class TFileAccess {
    Shared,  // as the user's umask says; a file that exists keeps its permissions
    Private, // the user only (0600): settings, the stored account, queued uploads
};

// Every file the program writes goes through here: the bytes go to a temporary file in the
// target's folder; every write, the sync to disk and the close are checked, and only then does
// the temporary file replace the target. A failure raises EFolioError naming the file and the
// cause ("No space left on device"), removes the temporary file and leaves an existing target
// exactly as it was.
void WriteFileAtomically(const QString& path, const QByteArray& bytes, TFileAccess access = TFileAccess::Shared);
// The same for a file built as pieces, written one after another: a large file made of bytes the
// program already holds needs no second copy joined in memory.
void WriteFileAtomically(const QString& path, const std::vector<QByteArray>& pieces,
                         TFileAccess access = TFileAccess::Shared);
// The same for a file whose pieces are made one at a time as they are written, piece(0) to
// piece(count - 1): none is held longer than its write.
void WriteFileAtomically(const QString& path, size_t count, const std::function<QByteArray(size_t)>& piece,
                         TFileAccess access = TFileAccess::Shared);
// The writer builds the whole content in memory first; what it raises is passed on and nothing
// is written.
void WriteFileAtomically(const QString& path, const std::function<void(QIODevice&)>& writer,
                         TFileAccess access = TFileAccess::Shared);
