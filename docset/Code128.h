#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Code 128 symbols: the 107 patterns of the standard (values 0-106), each a text of "1" (bar
// module) and "0" (space module). 103-105 start code sets A, B, C; 101, 100, 99 switch to A, B,
// C; 106 is the 13-module stop pattern.
const QByteArray& Code128Pattern(int value);

// The symbol values that encode a value, start to stop, check symbol included. Digit pairs go
// to code set C except the last two characters; everything else to code set B.
std::vector<int> Code128Symbols(const QByteArray& value);

// The symbols as modules, each module repeated `dotsPerModule` times.
QByteArray Code128Modules(const std::vector<int>& symbols, int dotsPerModule);
