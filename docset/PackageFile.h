#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "docset/DocSet.h"

// Reading and writing packages, the one way every window and command does it.

// A first byte ESC goes to the Quirebook reader, anything else to the Sheaflet reader. Either
// may find it is no package at all.
enum class TPackageKind { None, Quirebook, Sheaflet };

struct TLoadedPackage {
    // The format read; also set, with no set, for a package refused for what it expands to.
    TPackageKind kind = TPackageKind::None;
    std::unique_ptr<TDocSet> set; // empty when the bytes are no package, or a refused one
    QString error;                // why the bytes are no package, in words for the user
    QStringList problems;         // what was wrong in a package that could be read, each once
};

struct TExpansionLimits;

// With the limits of what a package may expand to from the settings store, or given ones.
TLoadedPackage ReadPackage(const TQXRMemoryStream& bytes);
TLoadedPackage ReadPackage(const TQXRMemoryStream& bytes, const TExpansionLimits& limits);

// The file names of packages: a file of these extensions that is no package is a damaged one.
bool IsPackageFileName(const QString& fileName);

// The format a file name asks for by its extension (.qrb or .shf, any case).
std::optional<TPackageKind> PackageKindFor(const QString& fileName);
TPackageKind PackageKindOf(const TDocSet& set);
// Whether the set's own package format has a place for attachments: a Sheaflet has none, so
// attachments are refused for it rather than dropped when it is saved.
bool CarriesAttachments(const TDocSet& set);

// Writes the forms of the save type in the given format, deleted forms included, whatever the
// set's own class: a set of the other format lends its header and forms to a set of the wanted
// one for the write and gets them back. Only a save in the set's own format updates the set's
// file name and changed flags.
TSaveResult SavePackage(TDocSet& set, const QString& fileName, TPackageKind format, TSaveType type = stALL);
