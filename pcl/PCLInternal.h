#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>

#include "codec/Rounding.h"

// Small helpers shared by the engine's source files.
namespace pclint {

// True when a GUI application object exists, which fonts and text drawing need.
bool HaveGui();
// The program's rounding (halves to even, clamped), under the engine's short name.
inline int RoundEven(double x) { return RoundHalfEven(x); }
// 32-bit addition that wraps the way the printer state's fields do.
std::int32_t Add32(std::int32_t a, qint64 b);

// The face name text of a PCL typeface is set in: "ARIAL" for Univers, "TIMES NEW ROMAN" for
// CG Times and Times Roman, "Times New Roman", "Courier New", or the typeface's own name.
QString MappedFaceName(int typeface);
// The installed family that stands for a mapped face name.
QString InstalledFamily(const QString& mappedName);

} // namespace pclint
