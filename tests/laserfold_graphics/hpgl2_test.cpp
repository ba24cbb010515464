// HP-GL/2 end to end: the operators written for the drawings, renders, labels, messages.
#include <gtest/gtest.h>

#include <regex>
#include <utility>

#include <string>
#include <vector>

#include "conversion.h"

using namespace lftest;

namespace {

// One HP-GL/2 section on an A4 page (the default), content uncompressed.
Conversion Draw(const std::string& hpgl, std::vector<std::string> switches = {"-CNONE", "-DEBUG"}) {
    return Convert(Esc("~E~%0B") + hpgl + Esc("~%0A"), switches);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(Hpgl2, OneInchLineIsWrittenInPlotterUnitsUnderOneScaling) {
    const Conversion c = Draw("IN;SP1;PA0,0;PD1016,0;");
    ASSERT_EQ(c.exitCode, 0);
    const std::string s = Contents(c.pdf);
    // 72/1016 points per plotter unit; the frame is the A4 page less half an inch above and
    // below (the default margins), hanging from the top margin: its bottom at y = 36.
    EXPECT_TRUE(Has(s, "q 0.071 0 0 0.071 17.010 36.000 cm\r\n")) << s;
    // 0.35 mm in plotter units: 0.35 * 2.8346 / 0.070866 = 14.00.
    EXPECT_TRUE(Has(s, "14.00 w 0.00 0.00 m 1016.00 0.00 l\r\nS\r\n")) << s;
    EXPECT_EQ(Count(s, "q "), Count(s, "Q\r\n"));
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

// Widths in plotter units (mm * 2.8346 / 0.070866): the thinnest pen (PW0) is the PDF's one-dot
// line, width 0; any other width is at least 0.12.
TEST(Hpgl2, PenWidthsAndTheThinnestLine) {
    struct Case {
        const char* pw;
        const char* width;
    };
    const std::vector<Case> cases = {
        {"PW0.5;", "20.00 w 0.00 0.00 m"}, // 0.5 * 40 = 20
        {"PW0;", "0.00 w 0.00 0.00 m"},
        {"PW0.001;", "0.12 w 0.00 0.00 m"}, // 0.04, raised to the least
    };
    for (const Case& k : cases) {
        const std::string s = Contents(Draw(std::string("IN;SP1;") + k.pw + "PA0,0;PD1016,0;").pdf);
        EXPECT_TRUE(Has(s, k.width)) << k.pw << "\n" << s;
    }
}

TEST(Hpgl2, NothingIsDrawnWithPenZeroOrWithoutCoordinates) {
    for (const char* hpgl : {"IN;SP0;PA0,0;PD1016,0;", "IN;SP1;PA0,0;PD;", "IN;SP1;PU1016,0;"}) {
        const std::string s = Contents(Draw(hpgl).pdf);
        EXPECT_FALSE(Has(s, " l\r\n")) << hpgl << "\n" << s;
    }
}

TEST(Hpgl2, OnlyCommasSeparateParameters) {
    // "10 20" is one parameter: an odd last number is ignored and the pen stays at 0,0.
    const std::string s = Contents(Draw("IN;SP1;PA0,0;PA10 20;PD100,0;").pdf);
    EXPECT_TRUE(Has(s, "0.00 0.00 m 100.00 0.00 l")) << s;
}

TEST(Hpgl2, RenderedRectangleLandsWhereThePlotterUnitsSay) {
    // A filled inch square one inch up and right of the frame's lower-left corner, which is
    // half an inch above the A4 page's bottom edge.
    const Conversion c = Draw("IN;PA1016,1016;RR1016,1016;");
    ASSERT_EQ(c.exitCode, 0);
    const Gray g = Render(c.pdf, 72);
    ASSERT_GT(g.width, 0);
    const int top = int(841.88 - 36 - 144);
    EXPECT_LT(g.At(17 + 108, top + 36), 64);  // centre of the square
    EXPECT_GT(g.At(17 + 108, top - 10), 200); // above it
    EXPECT_GT(g.At(17 + 60, top + 36), 200);  // left of it
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

// RO90 turns the plot a quarter about the page's lower-right corner: user (u, 0) lands at
// x = 595.28 - 36 = 559.28, y = 17.01 + u x 72 / 1016, so a 2,000-unit line stands upright from
// 17 to 159 points above the bottom edge (rows 683 to 825 of the 842 at 72 dpi).
TEST(Hpgl2, TurnedPlotIsReadableAndStandsUpright) {
    const Conversion c = Draw("IN;RO90;SP1;PW1;PA0,0;PD2000,0;");
    ASSERT_EQ(c.exitCode, 0);
    const ToolResult check = lftest::Run("pdftoppm -r 10 " + WriteFile("turned.pdf", c.pdf) + " " + ScratchDir() +
                                         "/turned");
    EXPECT_EQ(check.output.find("Error"), std::string::npos) << check.output;
    const Gray g = Render(c.pdf, 72);
    ASSERT_GT(g.width, 0);
    EXPECT_LT(g.At(559, 760), 128); // on the line
    EXPECT_GT(g.At(559, 660), 200); // above its end
    EXPECT_GT(g.At(300, 841), 200); // nothing along the bottom edge
}

TEST(Hpgl2, UserScalingMapsTheMinimumOntoP1) {
    // With SC -100,100,-100,100 the user origin is the middle of the frame: 559.28 points
    // wide from x 17.01, 769.88 high from y 36 (the middle of the page's height).
    const Conversion c = Draw("IN;SC-100,100,-100,100;PA-5,-5;RR10,10;");
    const Gray g = Render(c.pdf, 72);
    ASSERT_GT(g.width, 0);
    const int cx = int(17.01 + (595.28 - 36) / 2), cy = int(841.88 - (36 + (841.88 - 72) / 2));
    EXPECT_LT(g.At(cx, cy), 64);
    EXPECT_GT(g.At(cx, cy - 40), 200);
}

TEST(Hpgl2, FillTypesPickTheFillColour) {
    struct Case {
        const char* ft;
        const char* fill;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"FT1;", "0 g 0.00 0.00 10.00 10.00 re f", nullptr},
        {"FT2;", "0 g 0.00 0.00 10.00 10.00 re f", nullptr},
        {"FT10,30;", "0.69 g 0.00 0.00 10.00 10.00 re f", nullptr},
        {"FT21,1;", "0.5 g 0.00 0.00 10.00 10.00 re f", "Cross hatch fill type 21 unsupported in FillRectHPGL2!"},
        {"FT11,1;", "0.8 g 0.00 0.00 10.00 10.00 re f", "Fill type 11 unsupported in FillRectHPGL2!"},
        // Hatching at 10 units and 45 degrees, cut to the rectangle. The lines are laid from the
        // user origin: one runs through (0, 0) and, drawn from the box's centre (5, 5), reaches half
        // the box's diagonal plus one spacing (7.07 + 10 = 17.07) each way.
        {"FT3,10,45;", "q 0.00 0.00 10.00 10.00 re W n\r\n", nullptr},
        {"FT3,10,45;", "-7.07 -7.07 m 17.07 17.07 l\r\n", nullptr},
        // The crossing set at 135 degrees: the centre lies 7.07 across from the line through the
        // origin, so that line is drawn from (5, 5) - 7.07 x (0.707, 0.707) = (0, 0) and runs
        // 17.07 each way: (12.07, -12.07) to (-12.07, 12.07).
        {"FT4,10,45;", "12.07 -12.07 m -12.07 12.07 l\r\n", nullptr},
    };
    for (const Case& k : cases) {
        const Conversion c = Draw(std::string("IN;") + k.ft + "PA0,0;RR10,10;");
        EXPECT_TRUE(Has(Contents(c.pdf), k.fill)) << k.ft << "\n" << Contents(c.pdf);
        if (k.message) {
            EXPECT_TRUE(Has(c.log, k.message)) << k.ft;
        }
    }
    EXPECT_FALSE(Has(Draw("IN;FT3,10,45;PA0,0;RR10,10;").log, "unsupported"));
    EXPECT_FALSE(Has(Contents(Draw("IN;FT3,10,45;PA0,0;RR10,10;").pdf), "12.07 -12.07 m"));
    // Shading below 1 paints nothing.
    EXPECT_FALSE(Has(Contents(Draw("IN;FT10,0;PA0,0;RR10,10;").pdf), "re f"));
    // With no polygon made, EP leaves the pen where it is: the box stands at (50, 5).
    EXPECT_TRUE(Has(Contents(Draw("IN;SP1;PA50,5;EP;RR10,8;").pdf), "0 g 50.00 5.00 10.00 8.00 re f"));
}

// IN starts a picture afresh: what the last one set does not carry over.
TEST(Hpgl2, InitializeRestoresTerminatorWidthAndFill) {
    struct Case {
        const char* hpgl;
        const char* expected;
    };
    const Case cases[] = {
        // the terminator is ETX again: the star is printed
        {"IN;DT*,1;IN;PA1016,4000;LBA*B\x03", "(*) Tj"},
        // the pens are 0.35 mm again: 0.35 / 25.4 x 1016 = 14 plotter units (2 mm would be 80)
        {"IN;SP1;PW2;IN;SP1;PA0,0;PD100,0;", "14.00 w"},
        // the fill is solid again
        {"IN;SP1;FT10,30;IN;PA0,0;RR10,10;", "0 g 0.00 0.00 10.00 10.00 re f"},
    };
    for (const Case& k : cases)
        EXPECT_TRUE(Has(Contents(Draw(k.hpgl).pdf), k.expected)) << k.hpgl << "\n" << Contents(Draw(k.hpgl).pdf);
}

TEST(Hpgl2, PolygonIsFilledThenEdgedAndThePenReturns) {
    const Conversion c = Draw("IN;SP1;PA0,0;PM0;PA0,0,100,0,100,100;PM2;FP;EP;PD50,0;");
    const std::string s = Contents(c.pdf);
    EXPECT_TRUE(Has(s, "q 0 g 0.00 0.00 m\r\n0.00 0.00 l\r\n100.00 0.00 l\r\n100.00 100.00 l\r\nf* Q\r\n")) << s;
    EXPECT_TRUE(Has(s, "q 14.00 w 0.00 0.00 m\r\n0.00 0.00 l\r\n100.00 0.00 l\r\n100.00 100.00 l\r\nS Q\r\n")) << s;
    // The pen went back to where PM0 found it.
    EXPECT_TRUE(Has(s, "0.00 0.00 m 50.00 0.00 l")) << s;
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);

    // FP1 fills by the non-zero rule; FT21 is grey with its message.
    const Conversion grey = Draw("IN;FT21,1;PM0;PA0,0,100,0,100,100;PM2;FP1;");
    EXPECT_TRUE(Has(Contents(grey.pdf), "f Q\r\n"));
    EXPECT_TRUE(Has(Contents(grey.pdf), "q 0.5 g "));
    EXPECT_TRUE(Has(grey.log, "Cross hatch fill type 21 unsupported in FillHPGL2!"));
}

// A polygon is kept until FP or EP paints it; past 65,536 path elements further points are dropped
// (logged once), so a stream cannot make it grow without bound.
TEST(Hpgl2, PolygonPastItsBoundKeepsItsFirstPoints) {
    const auto polygon = [](int points) {
        std::string hpgl = "PM0;";
        for (int done = 0; done < points; done += 36) {
            hpgl += "PA10,100";
            for (int i = 1; i < 36; ++i)
                hpgl += i % 2 ? ",100,10" : ",10,100";
            hpgl += ';';
        }
        return hpgl + "PM2;FP;";
    };
    const Conversion c = Draw("SP1;PA0,0;" + polygon(36000) + polygon(72000));
    ASSERT_EQ(c.exitCode, 0);
    EXPECT_EQ(Count(c.log, "HP-GL/2 polygon buffer overflow, further points dropped"), 1);
    // The first polygon whole: its move and 36,000 lines; the second cut to its move and 65,535.
    EXPECT_EQ(Count(Contents(c.pdf), " l\r\n"), 36000 + 65535);
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(Hpgl2, ArcsCirclesAndCurves) {
    // A quarter arc from (1016,0) about the origin ends at (0,1016); the next line starts there.
    std::string s = Contents(Draw("IN;SP1;PA1016,0;PD;AA0,0,90;PD0,0;").pdf);
    EXPECT_TRUE(Has(s, "1016.00 0.00 m\r\n")) << s;
    EXPECT_TRUE(Has(s, "1016.00 l\r\nS\r\n")) << s;
    EXPECT_TRUE(Has(s, "0.00 1016.00 m 0.00 0.00 l")) << s;
    // 90 degrees in 5-degree chords: 18 segments, and the line after.
    EXPECT_EQ(Count(s, " l\r\n"), 18 + 1) << s;

    // A circle about the pen; the pen stays at the centre.
    s = Contents(Draw("IN;SP1;PA500,500;CI100;PD500,0;").pdf);
    EXPECT_TRUE(Has(s, "600.00 500.00 m\r\n")) << s;
    EXPECT_TRUE(Has(s, "500.00 500.00 m 500.00 0.00 l")) << s;

    // An arc through three points; with the intermediate x equal to the pen's, nothing.
    s = Contents(Draw("IN;SP1;PA0,0;PD;AT0,100,100,0;PD0,50;").pdf);
    EXPECT_EQ(Count(s, " l\r\n"), 1) << s;
    EXPECT_TRUE(Has(s, "0.00 0.00 m 0.00 50.00 l")) << s;
    s = Contents(Draw("IN;SP1;PA-100,0;PD;AT0,100,100,0;").pdf);
    EXPECT_TRUE(Has(s, "100.00 0.00 l\r\nS\r\n")) << s; // ends at the third point...
    EXPECT_TRUE(Has(s, " 100.00 l\r\n")) << s;          // ...over the top, through the second

    // A cubic Bezier.
    s = Contents(Draw("IN;SP1;PA0,0;PD;BZ0,100,100,100,100,0;").pdf);
    EXPECT_TRUE(Has(s, "0.00 0.00 m\r\n0.00 100.00 100.00 100.00 100.00 0.00 c S\r\n")) << s;
}

TEST(Hpgl2, EncodedPolylineDrawsFromThePen) {
    // Base-64 numbers: 100 -> 200 (even: positive), terminal digit 191 + value.
    auto number = [](long v) {
        unsigned long u = v < 0 ? (unsigned long)(-v) * 2 + 1 : (unsigned long)v * 2;
        std::string out;
        while (u >= 64) {
            out.push_back(char(63 + u % 64));
            u /= 64;
        }
        out.push_back(char(191 + u));
        return out;
    };
    std::string pe = "PE<=";
    for (long v : {100L, 200L, 50L, 0L, -50L, 25L})
        pe.append(number(v));
    pe.push_back(';');
    const Conversion c = Draw("IN;SP1;" + pe + "PD0,0;");
    const std::string s = Contents(c.pdf);
    EXPECT_TRUE(Has(s, "100.00 200.00 m\r\n150.00 200.00 l\r\n100.00 225.00 l\r\nS\r\n")) << s;
    EXPECT_TRUE(Has(s, "100.00 225.00 m 0.00 0.00 l")) << s;
    EXPECT_TRUE(Has(c.log, "PE:[ 150.00 , 200.00 ]")) << c.log;
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(Hpgl2, LabelsEndAtTheirTerminator) {
    // ETX ends the label and is not printed.
    Conversion c = Draw("IN;PA1016,4000;LBHELLO\x03PA0,0;");
    EXPECT_TRUE(Has(PdfText(c.pdf), "HELLO")) << PdfText(c.pdf);
    EXPECT_FALSE(Has(Contents(c.pdf), "\\003"));
    // After DT*,0 the asterisk ends the label and is printed.
    c = Draw("IN;DT*,0;PA1016,4000;LBAB*CD;");
    EXPECT_TRUE(Has(PdfText(c.pdf), "AB*")) << PdfText(c.pdf);
    EXPECT_FALSE(Has(PdfText(c.pdf), "CD"));
    // A label closes the scaling around its text and opens it again.
    const std::string s = Contents(c.pdf);
    EXPECT_EQ(Count(s, "0.071 0 0 0.071"), 2 + 1) << s; // IN, entry, after the label
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(Hpgl2, LabelSitsAtThePen) {
    // Pen at 1 inch right, 9 inches up from the frame's bottom (36 points up the A4 page):
    // PDF x 17.01 + 72 = 89.01, y 36 + 648 = 684.
    const Conversion c = Draw("IN;PA1016,9144;LBX\x03");
    const std::string s = Contents(c.pdf);
    EXPECT_TRUE(Has(s, "89.01 684.00 Td")) << s;
}

TEST(Hpgl2, UnsupportedFeaturesAreLoggedAndSkipped) {
    const Conversion c = Draw("IN;SV1;WU1;PW;SC0,0,0,100;SC0,100,0,100,5;WU0;SP1;PA0,0;PD10,10;");
    EXPECT_TRUE(Has(c.log, "SV screened vectors unsupported!"));
    EXPECT_TRUE(Has(c.log, "Non-zero WU width unit command ignored!"));
    EXPECT_TRUE(Has(c.log, "PW ignored for non-zero WU!"));
    EXPECT_TRUE(Has(c.log, "PCL.G.ScaleType 0, P1 difference is 0!"));
    EXPECT_TRUE(Has(c.log, "Mode 5 unsupported in SetHPGL2Scaling!"));
    EXPECT_TRUE(Has(Contents(c.pdf), "0.00 0.00 m 10.00 10.00 l"));
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);

    std::string longList = "PA";
    for (int i = 0; i < 600; ++i)
        longList += "1,";
    const Conversion overflow = Draw(longList + ";");
    EXPECT_EQ(Count(overflow.log, "HP-GL/2 buffer overflow for 'PA'! (PCL_EnterHPGL2)"), 1);
    EXPECT_EQ(QpdfCheck(overflow.pdf).status, 0);
}

TEST(Hpgl2, SwitchedOffWithI2) {
    const Conversion c = Convert(Esc("~E~%0BIN;SP1;PD1016,0;~%0A~%0BPD0,0;~%0A"), {"-CNONE", "-DEBUG", "-I2"});
    EXPECT_EQ(Count(c.log, "Warning file contains HP-GL/2 vector graphics instructions"), 1);
    EXPECT_FALSE(Has(Contents(c.pdf), " l\r\n"));
}

TEST(Hpgl2, CorpusDrawingsConvertAndRender) {
    // gl-chars prints four small characters and nothing else: a few dozen dots at this size.
    const std::pair<const char*, int> drawings[] = {{"hpgl_signature.pcl", 50}, {"grid.pcl", 50}, {"gl-chars.pcl", 25}};
    for (const auto& [name, least] : drawings) {
        const std::string path = std::string(FOLIO_SHARED_DIR) + "/corpus/" + name;
        std::string bytes;
        if (!ReadFile(path, bytes))
            GTEST_SKIP() << "corpus not available";
        const Conversion c = Convert(bytes);
        ASSERT_EQ(c.exitCode, 0) << name;
        EXPECT_EQ(QpdfCheck(c.pdf).status, 0) << name;
        const Gray g = Render(c.pdf, 36);
        int drawn = 0;
        for (unsigned char p : g.pixels)
            drawn += p < 240;
        EXPECT_GT(drawn, least) << name;
    }
    std::string bytes;
    ASSERT_TRUE(ReadFile(std::string(FOLIO_SHARED_DIR) + "/corpus/hpgl_signature.pcl", bytes));
    const Conversion c = Convert(bytes);
    EXPECT_TRUE(Has(PdfText(c.pdf), "SIGN HERE"));
}

TEST(Hpgl2, ScalingRotationWindowAndPoints) {
    struct Case {
        const char* hpgl;
        const char* written;
    };
    // The default frame on A4: 595.28 - 36 = 559.28 by 841.88 - 72 = 769.88 points, its
    // bottom 36 points up the page.
    const std::vector<Case> cases = {
        {"IN;RO90;", "q 0 1 -1 0 595.28 0.00 cm 0.071 0 0 0.071 17.010 36.000 cm\r\n"},
        {"IN;RO180;", "q -1 0 0 -1 595.28 841.88 cm 0.071 "},
        {"IN;IW10,20,110,220;", "0.071 0 0 0.071 17.010 36.000 cm\r\n10.00 20.00 100.00 200.00 re W n\r\n"},
        {"IN;SC0,2,0,2,2;", "q 0.142 0 0 0.142 17.010 36.000 cm\r\n"}, // point factor 2
        {"IN;IP0,0,1016,1016;SC0,1,0,1;", "q 72.000 0 0 72.000 17.010 36.000 cm\r\n"},
        {"IN;IP1016,1016;SC0,1,0,1;", "q 559.280 0 0 769.880 89.010 108.000 cm\r\n"}, // P2 moved along
        {"IN;IR0,0,50,50;SC0,1,0,1;", "q 279.640 0 0 384.940 17.010 36.000 cm\r\n"},
        {"IN;SC0,100,0,100,1,30,40;", "q 5.593 0 0 7.699 17.010 36.000 cm\r\n"}, // isotropic: as type 0
        {"IN;SP1;PA0,0;EW100,0,90;PD0,50;", "0.00 0.00 m 100.00 0.00 l\r\nS\r\n"},
        {"IN;SP1;PA0,0;EW100,0,90;PD0,50;", "0.00 100.00 m 0.00 0.00 l\r\nS\r\n"},
        {"IN;SP1;PA0,0;EW100,0,90;PD0,50;", "0.00 0.00 m 0.00 50.00 l"}, // pen kept at the centre
        {"IN;SP1;PA5,5;ER10,20;", "14.00 w 5.00 5.00 10.00 20.00 re S\r\n"},
        {"IN;SP1;PA5,5;EA10,20;", "14.00 w 5.00 5.00 5.00 15.00 re S\r\n"},
        {"IN;SP1;PA100,0;PD;AR-100,0,90;", "0.00 100.00 l\r\nS\r\n"},
        {"IN;SP1;PA0,0;PD;PR10,10,10,0;", "10.00 10.00 m 20.00 10.00 l"},
        {"IN;SP1;PA0,0;PD;BR0,10,10,10,10,0;", "0.00 0.00 m\r\n0.00 10.00 10.00 10.00 10.00 0.00 c S\r\n"},
        {"IN;SP1;PA-100,0;PD;RT100,100,200,0;", "100.00 0.00 l\r\nS\r\n"},
    };
    for (const Case& k : cases) {
        const Conversion c = Draw(k.hpgl);
        const std::string s = Contents(c.pdf);
        EXPECT_TRUE(Has(s, k.written)) << k.hpgl << "\n" << s;
        EXPECT_EQ(QpdfCheck(c.pdf).status, 0) << k.hpgl;
    }
}

TEST(Hpgl2, ReturningWithAnOddValueMovesTheCursorToThePen) {
    // 9 inches up from the frame's bottom, which is 36 points up the page: y 36 + 648.
    const Conversion c = Convert(Esc("~E~%0BIN;PA1016,9144;~%1AX"), {"-CNONE"});
    EXPECT_TRUE(Has(Contents(c.pdf), "89.01 684.00 Td")) << Contents(c.pdf);
    // Entering with an odd value starts the pen at the cursor: a label there lands on it.
    const Conversion back = Convert(Esc("~E~*p300x600Y~%1BLBX\x03~%0A"), {"-CNONE"});
    EXPECT_TRUE(Has(Contents(back.pdf), "89.01 661.88 Td")) << Contents(back.pdf);
}

TEST(Hpgl2, LabelFontComesFromSdAndSi) {
    // Univers (typeface 4148) at 14 points, proportional.
    Conversion c = Draw("IN;SD1,277,2,1,4,14,7,4148;PA1016,4000;LBX\x03");
    std::string s = Contents(c.pdf);
    EXPECT_TRUE(Has(s, " 14.00 Tf ")) << s;
    EXPECT_FALSE(Has(s, "/Fo0 ")) << s;
    // SI 0.2 cm wide: the printer's cell is 1.255 times that, a fixed pitch 2.54 / (1.255 * 0.2)
    // = 10.12 per inch, which gives a fixed-pitch font 120 / 10.12 = 11.86 points.
    c = Draw("IN;SI0.2,0.3;PA1016,4000;LBX\x03");
    s = Contents(c.pdf);
    EXPECT_TRUE(Has(s, "/Fo0 11.86 Tf ")) << s;
    // The stick and arc fonts are drawn in a sans face (Univers, a Helvetica in the PDF).
    for (const char* typeface : {"48", "49"}) {
        c = Draw(std::string("IN;SD1,277,2,0,3,9,4,11.5,7,") + typeface + ";PA1016,4000;LBX\x03");
        EXPECT_NE(c.pdf.find("/BaseFont /Helvetica"), std::string::npos) << typeface;
        EXPECT_EQ(c.pdf.find("/BaseFont /Courier"), std::string::npos) << typeface;
    }
}

TEST(Hpgl2, LabelStandsOnThePenByItsOrigin) {
    // "HHHH" in HP-GL/2's own font (the stick font, 9 characters an inch, 11.5 points): 32 points
    // wide, capitals 2/3 x 11.5 = 7.67 points high. LO 1 starts the baseline at the pen.
    const auto textAt = [](const std::string& origin) {
        const std::string s = Contents(Draw("IN;SP1;PA3048,3048;LO" + origin + ";LBHHHH\x03").pdf);
        std::smatch m;
        EXPECT_TRUE(std::regex_search(s, m, std::regex(R"(([-\d.]+) ([-\d.]+) Td)"))) << s;
        return m.size() == 3 ? std::make_pair(std::stod(m[1]), std::stod(m[2])) : std::make_pair(0.0, 0.0);
    };
    const auto [x1, y1] = textAt("1");
    struct Case {
        const char* origin;
        double dx, dy;
    };
    const Case cases[] = {
        {"2", 0, -7.667 / 2},
        {"3", 0, -7.667}, // halfway up, top on the pen
        {"4", -32.0 / 2, 0},
        {"5", -32.0 / 2, -7.667 / 2},
        {"6", -32.0 / 2, -7.667},
        {"7", -32.0, 0},
        {"8", -32.0, -7.667 / 2},
        {"9", -32.0, -7.667},
        {"11", 4, 4},
        {"19", -32.0 - 4, -7.667 - 4}, // half a character (8) further off
        {"42", 0, 0},                  // not an origin: 1
    };
    for (const Case& k : cases) {
        const auto [x, y] = textAt(k.origin);
        EXPECT_NEAR(x - x1, k.dx, 0.02) << "LO" << k.origin;
        EXPECT_NEAR(y - y1, k.dy, 0.02) << "LO" << k.origin;
    }
}

// SC over P1-P2 of 2 x 1 inches with one unit each way stretches x twice as much as y (144 and
// 72 points a unit). The pen, 0.35 mm = 0.99 points, is as wide across a line either way: lines
// are drawn on the page, outside the scaling, from the frame's corner (17.01, 36.00).
TEST(Hpgl2, UnevenScalingKeepsThePenRound) {
    const std::string s = Contents(Draw("IN;SP1;IP0,0,2032,1016;SC0,1,0,1;PA0,0;PD1,0,1,1;").pdf);
    EXPECT_TRUE(Has(s, "0.99 w 17.01 36.00 m 161.01 36.00 l S Q")) << s;
    EXPECT_TRUE(Has(s, "0.99 w 161.01 36.00 m 161.01 108.00 l S Q")) << s;
    // Even scaling keeps drawing in user units.
    const std::string even = Contents(Draw("IN;SP1;IP0,0,1016,1016;SC0,1,0,1;PA0,0;PD1,0;").pdf);
    EXPECT_TRUE(Has(even, "0.00 0.00 m 1.00 0.00 l")) << even;
}

// LT2 draws half of each pattern and leaves half: the pattern is 4% of the P1-P2 diagonal, on the
// A4 frame's 7892.06 x 10863.86 plotter units 537.12, so dashes of 268.56. The pattern runs on
// into the next line of the same PD (the first ends 478.88 into a pattern, the second starts
// with the 58.23 left of its gap: 1074.23) and starts afresh after PU; LT alone is solid again.
TEST(Hpgl2, LineTypesDashTheLines) {
    const std::string s = Contents(
        Draw("IN;SP1;LT2;PA0,0;PD1016,0,2032,0;PU0,100;PD300,100;LT;PU0,200;PD300,200;").pdf);
    EXPECT_TRUE(Has(s, "0.00 0.00 m 268.56 0.00 l 537.12 0.00 m 805.67 0.00 l S Q")) << s;
    EXPECT_TRUE(Has(s, "1074.23 0.00 m 1342.79 0.00 l")) << s;
    EXPECT_TRUE(Has(s, "0.00 100.00 m 268.56 100.00 l S Q")) << s;
    EXPECT_TRUE(Has(s, "0.00 200.00 m 300.00 200.00 l")) << s;
    // LT1 is dots, which lines of no length do not show; the adaptive -2 fits whole patterns into
    // each line: two into 1000 units, dashes of 250.
    EXPECT_FALSE(Has(Contents(Draw("IN;SP1;LT1;PA0,0;PD1016,0;").pdf), " l S"));
    EXPECT_TRUE(Has(Contents(Draw("IN;SP1;LT-2;PA0,0;PD1000,0;").pdf),
                    "0.00 0.00 m 250.00 0.00 l 500.00 0.00 m 750.00 0.00 l S Q"));
}

TEST(Hpgl2, DrawingIsCutAtThePictureFrame) {
    // A rectangle far larger than the page fills only the frame: from the top margin (36
    // points below the A4 page's top) to 36 points above its bottom, 17 points in from its left.
    const Conversion c = Draw("IN;PA0,0;RR50000,50000;");
    const Gray g = Render(c.pdf, 72);
    ASSERT_GT(g.width, 0);
    EXPECT_GT(g.At(100, 20), 200);               // above the frame
    EXPECT_LT(g.At(100, 60), 64);                // inside it
    EXPECT_GT(g.At(100, int(841.88) - 20), 200); // below it
    EXPECT_GT(g.At(8, 400), 200);                // left of it
}

TEST(Hpgl2, LabelRunsInItsDirection) {
    // Pen at 3 inches right and up from the frame's corner: PDF x 17.01 + 216, y 36 + 216.
    struct Case {
        const char* commands;
        const char* written;
    };
    const Case cases[] = {
        {"DI0,1;", "q 0 1 -1 0 233.01 252.00 cm "},     // up the page
        {"DI-1,0;", "q -1 0 0 -1 233.01 252.00 cm "},   // upside down
        {"DI0,-1;", "q 0 -1 1 0 233.01 252.00 cm "},    // down the page
        {"DI0,1;LO7;", "q 0 1 -1 0 233.01 220.00 cm "}, // ends on the pen: 32 points before it
        {"DR0,50;", "q 0 1 -1 0 233.01 252.00 cm "},    // relative to P1-P2, still straight up
        {"DI0,1;DI;", "233.01 252.00 Td"},              // no parameters: along the page again
    };
    for (const Case& k : cases) {
        const Conversion c = Draw(std::string("IN;SP1;PA3048,3048;") + k.commands + "LBHHHH\x03");
        EXPECT_TRUE(Has(Contents(c.pdf), k.written)) << k.commands << "\n" << Contents(c.pdf);
    }
    // Between the right angles the nearest one is taken, and said.
    const Conversion slanted = Draw("IN;SP1;PA3048,3048;DI1,1.1;LBHHHH\x03");
    EXPECT_TRUE(Has(Contents(slanted.pdf), "q 0 1 -1 0 233.01 252.00 cm ")) << Contents(slanted.pdf);
    EXPECT_TRUE(Has(slanted.log, "printed at 90!")) << slanted.log;
}

// Label lines and spacing, in the stick font (8 points a character, each its own invisible run
// under its strokes) from the pen at one inch on each axis (page point 89.01, 108.00): CR LF
// starts a line 1.2 x 12 = 14.4 points lower at the label's start (PCL's Courier sets the line);
// with TD1 the line feed is printed as a character instead; ES1 adds one character's width (8)
// after each character. A size set by SI has lines twice its character height apart, and
// ES0,0.5 adds half a line.
TEST(Hpgl2, LabelLinesTransparentDataAndExtraSpace) {
    const std::string s = Contents(Draw("IN;SP1;PA1016,1016;DT*;LBAB\r\nCD*TD1;LBE\nF*TD0;ES1;LBGH*").pdf);
    EXPECT_TRUE(Has(s, "89.01 108.00 Td 3 Tr 0.000 Tc (A) Tj")) << s;
    EXPECT_TRUE(Has(s, "97.01 108.00 Td 3 Tr 0.000 Tc (B) Tj")) << s;
    EXPECT_TRUE(Has(s, "89.01 93.60 Td 3 Tr 0.000 Tc (C) Tj")) << s;
    // CD ended at 89.01 + 2 x 8 = 105.01; E, LF, F: 3 x 8 on to 129.01
    EXPECT_TRUE(Has(s, "105.01 93.60 Td 3 Tr 0.000 Tc (E) Tj")) << s;
    EXPECT_TRUE(Has(s, "121.01 93.60 Td 3 Tr 0.000 Tc (F) Tj")) << s;
    // then G and its extra space: 129.01 + 2 x 8 = 145.01
    EXPECT_TRUE(Has(s, "129.01 93.60 Td 3 Tr 0.000 Tc (G) Tj")) << s;
    EXPECT_TRUE(Has(s, "145.01 93.60 Td 3 Tr 0.000 Tc (H) Tj")) << s;
    // IN clears TD and ES: the line feed moves down again and no space is added.
    const std::string reset = Contents(Draw("TD1;ES2;IN;SP1;PA1016,1016;DT*;LBA\nBC*").pdf);
    EXPECT_TRUE(Has(reset, "89.01 108.00 Td 3 Tr 0.000 Tc (A) Tj")) << reset;
    EXPECT_TRUE(Has(reset, "97.01 93.60 Td 3 Tr 0.000 Tc (B) Tj")) << reset; // 89.01 + 8
    // SI0.5,0.5: lines 2 x 0.5 cm = 28.35 points apart, and half as much again with ES0,0.5:
    // 108 - 1.5 x 28.35 = 65.48
    const std::string sized = Contents(Draw("IN;SP1;PA1016,1016;SI0.5,0.5;ES0,0.5;DT*;LBA\r\nB*").pdf);
    EXPECT_TRUE(Has(sized, "89.01 65.48 Td")) << sized;
    // SD's 20 points with ES0,0.5: 108 - 1.5 x 1.2 x 20 = 72.00
    const std::string chosen = Contents(Draw("IN;SP1;PA1016,1016;SD2,1,4,20;ES0,0.5;DT*;LBA\r\nB*").pdf);
    EXPECT_TRUE(Has(chosen, "89.01 72.00 Td")) << chosen;
}
