#include <gtest/gtest.h>

#include "codec/PclDefinitions.h"

#include <string>

namespace {

// "~" stands for ESC in the streams below.
std::string P(std::string text) {
    for (char& c : text)
        if (c == '~')
            c = '\x1b';
    return text;
}

// What a reset leaves as deletions: temporary fonts, macros, patterns, symbol sets; the overlay off.
const std::string kReset = "~*c1F~&f7X~*c1Q~*c1S~&f5X";

struct Case {
    const char* what;
    std::string in;
    std::string kept;
};

TEST(PclDefinitions, KeepsOnlyWhatDefinesThingsForLaterPages) {
    const Case cases[] = {
        {"text, moves, rules, form feeds, margins, two-character commands",
         "~*p300x400YHello~*c300a20b0P\f~&a5R~9~=", ""},
        {"a soft font: ID, header, code, character; its text dropped", "~*c3D~)s4WHHHH~*c65E~(s2Wab AB",
         "~*c3D~)s4WHHHH~*c65E~(s2Wab"},
        {"combined commands each stand alone, in upper case", "~*c3d65E~(s2Wab", "~*c3D~*c65E~(s2Wab"},
        {"values as they came", "~*c 3D~)s+4Wabcd", "~*c 3D~)s+4Wabcd"},
        {"font control kept, font selection dropped", "~*c3D~*c5F~(3X~(s1p12v4148T~)s3B", "~*c3D~*c5F"},
        {"a pattern: ID, data, control; its use dropped", "~*c7G~*c4WPPPP~*c5Q~*v4T~*c100a100b4P",
         "~*c7G~*c4WPPPP~*c5Q"},
        {"a symbol set: ID, definition, control; its selection dropped", "~*c300R~(f3WSSS~*c5S~(300X",
         "~*c300R~(f3WSSS~*c5S"},
        {"an alphanumeric ID",
         "~&n5W\x05"
         "Font",
         "~&n5W\x05"
         "Font"},
        {"a macro kept with its whole body, text and data in it", "~&f5Y~&f0X~*p0x0YBAR~(s2Wzz~&f1X~&f10X",
         "~&f5Y~&f0X~*p0x0YBAR~(s2Wzz~&f1X~&f10X"},
        {"a stop inside a data block of the body does not end the macro", "~&f5Y~&f0X~*b6W~&f1X!~&f1Xafter",
         "~&f5Y~&f0X~*b6W~&f1X!~&f1X"},
        {"the stop of a combined sequence ends the body", "~&f5y0XBODY~&f1x6Y", "~&f5Y~&f0XBODY~&f1X~&f6Y"},
        {"a stop in the sequence that started the macro ends an empty body", "~&f5y0x1Xafter", "~&f5Y~&f0X~&f1X"},
        {"raster, transparent and other data skipped with their bytes", "~*b5W~*c9D~&p3X~E!~*v2W~*~*c1D", "~*c1D"},
        {"macro controls: execute and call of an unknown macro, unknown values dropped",
         "~&f5Y~&f2X~&f3X~&f4X~&f5X~&f8X~&f6X~&f7X~&f9X~&f11X~&f1X", "~&f5Y~&f4X~&f5X~&f8X~&f6X~&f7X~&f9X"},
        {"an executed macro leaves what its body defines", "~&f2Y~&f0X~*c4D~)s2WhhTEXT~&f1X~&f2Y~&f2X",
         "~&f2Y~&f0X~*c4D~)s2WhhTEXT~&f1X~&f2Y~*c4D~)s2Whh"},
        {"a called one too, and a macro that runs itself stops after two runs", "~&f1Y~&f0X~*c8D~&f3X~&f1X~&f3X",
         "~&f1Y~&f0X~*c8D~&f3X~&f1X~*c8D~*c8D"},
        {"a deleted macro leaves nothing when run", "~&f2Y~&f0X~*c4D~&f1X~&f8X~&f2X", "~&f2Y~&f0X~*c4D~&f1X~&f8X"},
        {"a reset deletes what is temporary", "~*c3D~E~*c4D", "~*c3D" + kReset + "~*c4D"},
        {"a temporary macro is gone after a reset, a permanent one runs",
         "~&f2Y~&f0X~*c4D~&f1X~E~&f2X~&f3Y~&f0X~*c5D~&f1X~&f10X~E~&f3X",
         "~&f2Y~&f0X~*c4D~&f1X" + kReset + "~&f3Y~&f0X~*c5D~&f1X~&f10X" + kReset + "~*c5D"},
        {"HP-GL/2 dropped up to its end, escapes in labels with it", "~%1BPD;LB~*c9D\x03;~%0A~*c2D", "~*c2D"},
        {"a data block cut off by the end is dropped", "~*c3D~)s64Wshort", "~*c3D"},
        {"a macro never stopped is dropped", "~&f5Y~&f0X~*c3DTEXT", "~&f5Y"},
        {"a count that is no whole number carries no data", "~)s1.5WAB~*c2D", "~)s1.5W~*c2D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pcldefs::Definitions(P(c.in)), P(c.kept)) << c.what;
}

// A macro of one large font header run a thousand times: each run defines the font again, but the
// runs together read no more than the allowance, so the result stays bounded.
TEST(PclDefinitions, RunsOfALargeMacroStayBounded) {
    const std::string header = P("~)s100000W") + std::string(100000, 'h');
    std::string in = P("~&f1Y~&f0X") + header + P("~&f1X");
    for (int i = 0; i < 1000; ++i)
        in += P("~&f2X");
    const std::string kept = pcldefs::Definitions(in);
    const std::size_t allowance = (std::size_t(1) << 20) + 4 * in.size();
    EXPECT_LE(kept.size(), in.size() + allowance);
    // The stretch is 10 + 100,010 + 5 + 1,000 * 5 = 105,025 bytes; the allowance, 1,048,576 + 4 * 105,025 =
    // 1,468,676 bytes, holds 14 runs of the 100,010-byte body.
    EXPECT_EQ(kept.size(), P("~&f1Y~&f0X").size() + header.size() + P("~&f1X").size() + 14 * header.size());
}

} // namespace
