#pragma once

#include <QChar>
#include <cstdint>

// The glyph an 8-bit character code names in a PCL symbol set. The set is given as the
// symbol-set command gives it: its number and its letter ("8U" is 8 and 'U'); a letter of 0
// takes the number as the whole symbol-set value (277 is 8U). Sets without a table of their
// own read as Roman-8 (the printer's default).
QChar SymbolSetGlyph(int number, char letter, std::uint8_t code);
