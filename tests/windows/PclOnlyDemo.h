#pragma once
// The demo package without its browser forms (the DIVIR Oda and the HTML page), for window tests
// about PCL pages: the browser engine does not run in every test build (the sanitized one leaves
// it out), and the browser forms are tested with it in the viewer tests.
#include <QFile>
#include <QString>

#include "docset/PackageFile.h"

inline bool WritePclOnlyDemo(const QString& sample, const QString& target) {
    QFile in(sample);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    TLoadedPackage package = ReadPackage(TQXRMemoryStream(in.readAll()));
    if (!package.set)
        return false;
    int removed = 0;
    for (int i = package.set->fForms.Count() - 1; i >= 0; --i)
        if (package.set->Form(i)->IsASmartDoc()) {
            package.set->fForms.Delete(i);
            ++removed;
        }
    const TSaveResult saved = SavePackage(*package.set, target, package.kind);
    return removed > 0 && saved.Saved() && saved.fileName == target;
}
