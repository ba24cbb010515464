#pragma once

// The sample streams that have a reference printing (../shared/reference/NAME/page-N.png, 100 dpi)
// and the ink agreement each rendering keeps at least (see InkScore.h). The floors are the
// scores reached; a change that lowers one has moved or lost ink.

#include <vector>

namespace refsamples {

struct TSample {
    const char* name;
    std::vector<double> viewer;    // per page
    std::vector<double> laserfold; // per page
    // Whether the registration's shift says something: pictures of many equal lines or almost
    // no ink line up anywhere.
    bool placementMeaningful;
};

inline const std::vector<TSample>& Samples() {
    static const std::vector<TSample> samples = {
        {"fonts", {0.96}, {0.95}, true},
        {"lineprinter", {0.94}, {0.93}, true},
        {"form_1003", {0.93, 0.93}, {0.86, 0.86}, true},
        {"owl", {0.94}, {0.93}, true},
        {"softfont_signature", {0.90}, {0.94}, true},
        {"gs_ljet3_snowflak", {0.94}, {0.94}, true},
        {"gs_laserjet_waterfal", {0.97}, {0.96}, true},
        {"hpgl_signature", {0.97}, {0.98}, true},
        {"gl-chars", {0.47}, {0.42}, false},
        {"grid", {0.98}, {0.99}, false},
        {"gs_ljet4_golfer", {0.89}, {0.90}, true},
        {"pattern", {0.97}, {0.97}, true},
        {"raster_modes", {0.96}, {0.98}, true},
        // Written for the one-interpreter round; the viewer's floors come with its raster device.
        {"text_motion", {}, {0.90}, true},
        {"symbol_sets", {}, {0.80}, true},
        // The pages from the first landscape sheet on (overlay_margins 5 and 6, closing_form 2) are
        // left out: the score here does not turn a landscape sheet to meet a portrait printing.
        {"overlay_margins", {}, {0.94, 0.82, 0.83, 0.92}, true},
        {"typefaces_more", {}, {0.81}, true},
        {"hpgl_frames", {}, {0.57}, true},
        {"closing_form", {}, {0.84}, true},
    };
    return samples;
}

} // namespace refsamples
