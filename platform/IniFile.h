#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// The text of an INI file that QSettings (IniFormat) reads back as exactly these values: each
// key is a path ("Key", "Group/Key", "Group/Sub/Key"), each value one text. The settings are
// written through the program's one checked file writer instead of QSettings' own, which does
// not notice a write that fails.
QByteArray IniFileText(QList<std::pair<QString, QString>> values);
