// The converter's version and date, as its banner prints them.
#pragma once

namespace laserfold {
inline constexpr const char* kVersion = "V5.0.1 (Enhanced)";
inline constexpr const char* kVersionDate = "22 March 2002";
} // namespace laserfold
