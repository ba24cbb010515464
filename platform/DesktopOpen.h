#pragma once

#include <QString>
#include <functional>

// Handing a file to the desktop's program for its type (the "open" of a file manager).

// Opens the file (or an "http://" or "https://" address, in the browser); the message to show when
// the desktop could not, else empty.
QString OpenWithDesktop(const QString& path);

// What actually asks the desktop; true when it took the file. Tests install their own and get
// the previous one back.
using TDesktopOpener = std::function<bool(const QString& path)>;
TDesktopOpener SetDesktopOpener(TDesktopOpener opener);
