#pragma once

#include <QByteArray>
#include <QString>

// Conversion between the program's text (UTF-16) and the 8-bit byte strings of packages,
// PCL and printer output, in the Windows-1252 code page. Every byte survives a round trip
// through text: the five code points Windows leaves undefined map to the C1 controls.
QString FromAnsi(const QByteArray& bytes);
QByteArray ToAnsi(const QString& text);
