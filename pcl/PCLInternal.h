#pragma once

#include <QtGlobal>
#include <cstdint>

// Small helpers shared by the engine's source files.
namespace pclint {

// True when a GUI application object exists, which fonts and text drawing need.
bool HaveGui();
// Nearest integer, halves to the even neighbour; clamped to the int range, 0 for NaN.
int RoundEven(double x);
// 32-bit addition that wraps the way the printer state's fields do.
std::int32_t Add32(std::int32_t a, qint64 b);

} // namespace pclint
