#include "platform/Clock.h"

namespace {
QDateTime gFixedNow;
}

QDateTime Now() { return gFixedNow.isValid() ? gFixedNow : QDateTime::currentDateTime(); }

void SetFixedNow(const QDateTime& when) { gFixedNow = when; }
