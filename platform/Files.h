#pragma once

#include <QString>

// The file-name part of a path: what follows the last "\", "/" or ":", cut to 64 characters.
QString FileNamePart(const QString& path);

// False when the file is writable. Otherwise true, unless reset is asked: then, after a question
// (skipped when silent), the write permission is given back and the result says whether the file
// is still read-only.
bool IsFileReadOnly(const QString& fileName, bool silent, bool reset);
