// Macros and overlays end to end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion.h"

using namespace lftest;

namespace {

// True when part occurs anywhere in text.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // The next search starts one character after the last hit, so overlapping hits count: "AA" in
    // "AAA" gives 2.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// "~&f5Y~&f0X" + body + "~&f1X"
std::string Define(int id, const std::string& body) { return "~&f" + std::to_string(id) + "Y~&f0X" + body + "~&f1X"; }

} // namespace

TEST(Macros, BodyIsRecordedInNormalisedForm) {
    const std::string dir = ScratchDir() + "/bodies";
    std::filesystem::create_directories(dir);
    ::setenv("PDFTMP", dir.c_str(), 1);
    // Six bytes that spell the macro-end command: the 6W transfer count must make the parser take
    // them as raster data, not as the end of the definition.
    const std::string raster = std::string("\x1b&f1X\x1b", 6); // data that looks like the end of the body
    // The body mixes lower-case combined parameters ("~&l1o2A", "~*c10a"), which the expected text
    // below shows stored as separate upper-case commands.
    const Conversion c = Convert(Esc("~E~&f5Y~&f0X~&l1o2A~*c10a*c20BAB\r~*b6W") + raster + Esc("~&f1X"), {"-NOUNLINK"});
    ::unsetenv("PDFTMP");
    ASSERT_EQ(c.exitCode, 0);
    std::string body;
    // The body is kept (-NOUNLINK) in the run's folder under PDFTMP.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        // A prefix test on the file name; if several files match, the last one read wins, and if
        // none does, body stays empty and the comparison fails.
        if (entry.path().filename().string().rfind("mac", 0) == 0) {
            ASSERT_TRUE(ReadFile(entry.path().string(), body));
        }
    }
    EXPECT_EQ(body, Esc("~&l1O~&l2A~*c10A~*c20BAB\r~*b6W") + raster);
}

TEST(Macros, CallRestoresTheStateExecuteKeepsWhatTheMacroSet) {
    // The macro selects bold Courier and a half-width HMI (6/120 inch).
    const std::string pcl = Esc("~E" + Define(1, "~(s3B~&k6H") + "~&f3XCALLED\r\n~&f2XEXECUTED~E");
    const Conversion c = Convert(pcl, {"-CNONE"});
    ASSERT_EQ(c.exitCode, 0);
    const std::string s = Contents(c.pdf);
    // CALLED is printed after the call in plain Courier with no extra spacing, so the bold font
    // and HMI set by the called macro did not outlast it.
    EXPECT_TRUE(Has(s, "/Fo0 12.00 Tf 17.01 796.88 Td 0.000 Tc (CALLED)")) << s;
    // HMI 0.05 inch against Courier's own 0.1: -3.6 points per character.
    EXPECT_TRUE(Has(s, "/Fo1 12.00 Tf 17.01 784.88 Td -3.600 Tc (EXECUTED)")) << s;
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(Macros, AutomaticOverlayPlaysAtEveryPageEndUntilAReset) {
    const std::string overlay = Define(5, "~*p0x0YOVERLAY");
    for (const bool permanent : {false, true}) {
        SCOPED_TRACE(permanent ? "permanent" : "temporary");
        // The ~&f10X appended to the definition marks macro 5 permanent, and ~&f4X turns it on as
        // the automatic overlay; PAGE3 plays it directly with ~&f2X after the reset.
        const std::string pcl = Esc("~E" + overlay + (permanent ? "~&f10X" : "") +
                                    "~&f4X~(s3BPAGE1\fPAGE2\f~E~&f5Y~&f2XPAGE3");
        const Conversion c = Convert(pcl, {"-CNONE"});
        ASSERT_EQ(c.exitCode, 0);
        // Two form feeds and the final text give three pages.
        ASSERT_EQ(PdfPages(c.pdf), 3);
        EXPECT_TRUE(Has(PdfText(c.pdf, 1), "OVERLAY"));
        EXPECT_TRUE(Has(PdfText(c.pdf, 2), "OVERLAY"));
        // After ESC E the overlay is off; the macro itself survives only when permanent.
        EXPECT_EQ(Has(PdfText(c.pdf, 3), "OVERLAY"), permanent);
        // The overlay starts from a fresh font: Courier, while the page text is bold.
        EXPECT_TRUE(Has(Contents(c.pdf), "/Fo0 12.00 Tf 17.01 "));
        EXPECT_TRUE(Has(Contents(c.pdf), "(OVERLAY)"));
        EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
    }
}

TEST(Macros, FormFeedInsideTheOverlayIsRefusedAsALoop) {
    // The page end from "X\f" plays the overlay, whose own form feed would end the page again and
    // replay it; the raster mode 2 set in the body must also be put back to 0 in the log.
    const std::string pcl = Esc("~E" + Define(5, "A\fB~*b2M~*t75R") + "~&f4XX\f");
    const Conversion c = Convert(pcl, {"-CNONE", "-DEBUG"});
    ASSERT_EQ(c.exitCode, 0);
    EXPECT_TRUE(Has(c.log, "Automatic overlay infinite loop attempted for macro id 5")) << c.log;
    EXPECT_TRUE(Has(c.log, "In automatic macro, resetting raster compression to 0"));
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(Macros, PageLimitDoesNotCutAnOverlayShort) {
    // The overlay's own form feed reaches the -M:1 limit; the overlay still plays to its end.
    const std::string pcl = Esc("~E" + Define(5, "A\fTAIL") + "~&f4XX\fY\fZ");
    const Conversion c = Convert(pcl, {"-CNONE", "-M:1"});
    ASSERT_EQ(c.exitCode, 0);
    const std::string text = PdfText(c.pdf);
    EXPECT_TRUE(Has(text, "TAIL")) << text;
    // Z comes after the second form feed, past the one-page limit.
    EXPECT_FALSE(Has(text, "Z")) << text;
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(Macros, CommandLineOverlaysForFrontBackAndFirstPage) {
    // Each overlay is made permanent with ~&f10X, so it outlasts the ESC E that starts the job.
    const std::string load = WriteFile("overlays.pcl",
                                       Esc(Define(6, "~*p0x0YSIX") + "~&f10X" + Define(7, "~*p0x0YSEVEN") + "~&f10X" +
                                           Define(8, "~*p0x0YEIGHT") + "~&f10X"));
    const std::string pcl = Esc("~EP1\fP2\fP3\fP4\fP5");
    const Conversion c = Convert(pcl, {"-CNONE", "-F:6", "-FR:7", "-FC:8", "-LOAD:" + load});
    ASSERT_EQ(c.exitCode, 0);
    ASSERT_EQ(PdfPages(c.pdf), 5);
    // Page 1 takes only the -FC overlay; after it, odd pages take -F (SIX) and even pages -FR
    // (SEVEN).
    const std::vector<std::string> expected = {"EIGHT", "SEVEN", "SIX", "SEVEN", "SIX"};
    for (int page = 1; page <= 5; ++page) {
        const std::string text = PdfText(c.pdf, page);
        EXPECT_TRUE(Has(text, expected[std::size_t(page - 1)])) << "page " << page << ": " << text;
    }
    EXPECT_FALSE(Has(PdfText(c.pdf, 1), "SIX"));
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(Macros, DeletionRules) {
    const std::string pcl = Esc("~E" + Define(1, "ONE") + Define(2, "TWO") + "~&f10X" + Define(3, "OLD") + "~&f10X" +
                                Define(3, "NEW") +                                // redefined: temporary again
                                "~E~&f1Y~&f2X~&f3Y~&f2X~&f2Y~&f2X\r\n" +          // the reset left only 2
                                Define(4, "FOUR") + "~&f10X~&f7X~&f4Y~&f2X\r\n" + // 7 spares the permanent
                                "~&f8X~&f2X" +                                    // 8 deletes 4
                                "~&f6X~&f2Y~&f2XEND");                            // 6 deletes all
    const Conversion c = Convert(pcl, {"-CNONE"});
    ASSERT_EQ(c.exitCode, 0);
    const std::string text = PdfText(c.pdf);
    // Trace: the reset drops temporary 1 and the redefined 3, so only 2 plays; 7 drops temporaries
    // but 4 is permanent, so FOUR plays once; 8 deletes 4, so its second execution prints nothing;
    // 6 then removes 2 as well.
    EXPECT_EQ(Count(text, "TWO"), 1) << text;
    EXPECT_EQ(Count(text, "FOUR"), 1) << text;
    for (const char* gone : {"ONE", "OLD", "NEW"})
        EXPECT_FALSE(Has(text, gone)) << gone << ": " << text;
    EXPECT_TRUE(Has(text, "END"));
}

TEST(Macros, MacrosPlayingThemselvesEndWithAMessage) {
    struct Case {
        const char* body;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"X~&f2X", "Macro nesting deeper than 32 levels, macro id 1 not played"},
        {"~&f3X", "Macro nesting deeper than 32 levels, macro id 1 not played"},
        {"~&f2X~&f2X", "nested macro plays, macro id 1 not played"},
    };
    for (const Case& k : cases) {
        const Conversion c = Convert(Esc("~E" + Define(1, k.body) + "~&f2XDONE"), {"-CNONE", "-DEBUG"});
        ASSERT_EQ(c.exitCode, 0) << k.body;
        EXPECT_TRUE(Has(c.log, k.message)) << k.body;
        // DONE after the refused play shows the conversion goes on.
        EXPECT_TRUE(Has(PdfText(c.pdf), "DONE")) << k.body;
        EXPECT_EQ(QpdfCheck(c.pdf).status, 0) << k.body;
    }
}

TEST(Macros, RasterLeftOpenByAMacroEndsWithIt) {
    const std::string pcl = Esc("~E~&f1Y~&f0X~*r1A~*b2W") + std::string("\x03\xFF", 2) + Esc("~&f1X~&f2XTEXT");
    const Conversion c = Convert(pcl, {"-CNONE"});
    ASSERT_EQ(c.exitCode, 0);
    const std::string s = Contents(c.pdf);
    // Two bytes make one row of 16 pixels; finding the image ahead of TEXT shows the graphic was
    // closed when the macro ended, not later.
    const auto image = s.find("BI /W 16 /H 1 ");
    ASSERT_NE(image, std::string::npos) << s;
    EXPECT_LT(image, s.find("(TEXT)"));
}
