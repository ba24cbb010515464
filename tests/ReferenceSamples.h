#pragma once

// The sample streams that have a reference printing (../shared/reference/NAME/page-N.png, 100 dpi)
// and the ink agreement each rendering keeps at least (see InkScore.h). The floors are the
// scores reached; a change that lowers one has moved or lost ink.

#include <vector>

namespace refsamples {

struct TSample {
    const char* name;
    std::vector<double> viewer;    // per page: the viewer, printing and render (the raster device)
    std::vector<double> laserfold; // per page
    // Whether the registration's shift says something: pictures of many equal lines or almost
    // no ink line up anywhere.
    bool placementMeaningful;
};

inline const std::vector<TSample>& Samples() {
    static const std::vector<TSample> samples = {
        {"fonts", {0.96}, {0.95}, true},
        // The viewer's own drawing scored 0.94 here, the raster device 0.92 until it drew the box
        // characters the PDF fonts lack, and 0.939 until it drew the line printer's face bold.
        {"lineprinter", {0.94}, {0.94}, true},
        {"form_1003", {0.97, 0.97}, {0.98, 0.98}, true},
        {"owl", {0.96}, {0.96}, true},
        {"softfont_signature", {0.98}, {0.94}, true},
        {"gs_ljet3_snowflak", {0.94}, {0.94}, true},
        {"gs_laserjet_waterfal", {0.98}, {0.96}, true},
        {"hpgl_signature", {0.98}, {0.98}, true},
        // Four Math-8 signs in a label, the rest past the page's edge: the raster device drew only
        // the degree sign (0.32) until labels took the stick font's strokes, as the printer draws them.
        {"gl-chars", {0.60}, {0.63}, false},
        {"grid", {0.98}, {0.99}, false},
        {"gs_ljet4_golfer", {0.93}, {0.90}, true},
        {"pattern", {0.98}, {0.97}, true},
        {"raster_modes", {0.98}, {0.98}, true},
        // Written for the one-interpreter round. overlay_margins 5 and closing_form 2 are landscape
        // sheets, which the printing carries turned on a portrait sheet: the score turns them back.
        {"text_motion", {0.98}, {0.96}, true},
        {"symbol_sets", {0.91}, {0.87}, true},
        {"overlay_margins", {0.95, 0.94, 0.94, 0.93, 0.99, 0.99}, {0.94, 0.94, 0.94, 0.92, 0.98, 0.98}, false},
        // The viewer drew Wingdings' line as letters (0.858) until it took the pictures from Symbola.
        {"typefaces_more", {0.86}, {0.83}, true},
        {"hpgl_frames", {0.92}, {0.91}, true},
        {"closing_form", {0.94, 0.99}, {0.93, 0.98}, true},
    };
    return samples;
}

} // namespace refsamples
