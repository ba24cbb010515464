#pragma once

#include <QDateTime>

// The program's clock. Everything that writes a date or time asks here, so a test can fix it.
QDateTime Now();
// Fixes the clock at the given time; an invalid QDateTime lets it run again.
void SetFixedNow(const QDateTime& when);
