#pragma once

#include <cstdint>

// Page orientation as PCL selects it (ESC & l # O), one byte wide; shared by the document set and
// the PCL engine.
enum TpclOrientation : std::uint8_t {
    pclPortrait,
    pclLandscape,
    pclReversePortrait,
    pclReverseLandscape,
    pclNoOrientationSpecified
};
