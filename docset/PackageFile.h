#pragma once

#include <QString>
#include <memory>

#include "docset/DocSet.h"

// Opening a file the way the main window decides: a first byte ESC goes to the Quirebook
// reader, anything else to the Sheaflet reader. Either may find it is no package at all.
enum class TPackageKind { None, Quirebook, Sheaflet };

struct TLoadedPackage {
    TPackageKind kind = TPackageKind::None;
    std::unique_ptr<TDocSet> set; // empty when the bytes are no package
};

TLoadedPackage ReadPackage(const TQXRMemoryStream& bytes);

// Writes any set in the format named by the file's extension (.qrb or .shf, any case), all
// forms, deleted ones included. Raises EFolioError for any other extension. Returns the file the
// package went to: fileName, the fallback copy, or empty when it could not be saved. A set of the
// other format gives its forms to the new one.
QString WritePackage(TDocSet& set, const QString& fileName);
