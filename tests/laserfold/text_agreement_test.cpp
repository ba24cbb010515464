// The text device against pdftotext of Laserfold's PDF of the same stream, page by page, on the
// shared corpus: the words in order, pdftotext keeping the page's layout (line by line, each from
// the left, as the text device reads). Agreement is the longest common subsequence of the two word
// lists over the longer list, so a word missing, added or out of place on either side counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "convert.h"
#include "laserfold/text_device.h"

using namespace lftest;

namespace {

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

double Agreement(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() && b.empty())
        return 1;
    std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j)
            next[j + 1] = a[i] == b[j] ? row[j] + 1 : std::max(row[j + 1], next[j]);
        std::swap(row, next);
    }
    return double(row[b.size()]) / double(std::max(a.size(), b.size()));
}

// The least agreement each sample keeps, over all its pages together. Below 1, where the two
// differ: hpgl_frames reads its turned labels (UP, BACK, DOWN) after the upright text, where
// pdftotext puts them among the lines they cross; owl reads a shadowed word once where pdftotext
// reads its three prints, and puts "Large" a line away from where pdftotext has it; symbol_sets
// places bullets pdftotext joins to the line above; text_motion leaves out the underscores printed
// over words, parts the words of a half-line feed and reads "<-" printed over "inches" into the word.
// A glyph the PDF shows by a stand-in (the IJ ligature as "i", a Greek letter of the Symbol font)
// carries the chart's character for pdftotext to read, a Latin-2 letter is read by its glyph name; the Greek and
// maths set in the Symbol font are still split into words at other places, so symbol_sets,
// typefaces_more, owl and hpgl_frames keep reading apart there. symbol_sets read 0.72 until the
// radical, bracket and integral pieces of Math-8 and PS Math were drawn (from the Symbol font, each
// in a run of its own): pdftotext splits words at most of them. Since the signs advance by the
// printer's face's widths, narrower or wider than Symbol's, the text device breaks words where a
// Symbol sign leaves a gap, as pdftotext does, and reads 0.73.
struct Floor {
    const char* name;
    double agreement;
};
const Floor kFloors[] = {
    {"bitfont", 1.0},
    {"closing_form", 1.0},
    {"fonts", 1.0},
    {"form_1003", 1.0},
    {"gl-chars", 1.0},
    {"grid", 1.0},
    {"gs_laserjet_waterfal", 1.0},
    {"gs_ljet3_snowflak", 1.0},
    {"gs_ljet4_golfer", 1.0},
    {"hpgl_frames", 0.90},
    {"hpgl_signature", 1.0},
    {"lineprinter", 1.0},
    {"overlay_margins", 1.0},
    {"owl", 0.98},
    {"pattern", 1.0},
    {"raster_modes", 1.0},
    {"softfont_signature", 1.0},
    {"symbol_sets", 0.72},
    {"text_motion", 0.91},
    {"typefaces_more", 0.95},
};

} // namespace

TEST(TextAgreement, CorpusReadsAsPdftotextReadsTheConvertedPdf) {
    const std::filesystem::path corpus = std::filesystem::path(FOLIO_SHARED_DIR) / "corpus";
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no shared corpus";
    if (lftest::Run("pdftotext -v").first != 0)
        GTEST_SKIP() << "no pdftotext";
    for (const Floor& floor : kFloors) {
        SCOPED_TRACE(floor.name);
        const std::string pcl = ReadFile(corpus / (std::string(floor.name) + ".pcl"));
        ASSERT_FALSE(pcl.empty());
        const Result pdf = Convert(pcl);
        ASSERT_EQ(pdf.rc, 0);
        const std::vector<laserfold::LfTextPage> pages = laserfold::InterpretText(pcl, {"-S"});
        ASSERT_EQ(int(pages.size()), PageCount(pdf.pdf));
        std::vector<std::string> ours, theirs;
        std::string figures;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const std::string n = std::to_string(p + 1);
            const auto mine = Words(laserfold::PageText(pages[p]));
            const auto read = Words(PdfToText(pdf.pdf, "-layout -f " + n + " -l " + n));
            char figure[32];
            std::snprintf(figure, sizeof figure, " %.3f", Agreement(mine, read));
            figures += figure;
            ours.insert(ours.end(), mine.begin(), mine.end());
            theirs.insert(theirs.end(), read.begin(), read.end());
        }
        const double agreement = Agreement(ours, theirs);
        std::printf("%-22s %.3f (%zu words, pdftotext %zu; pages%s)\n", floor.name, agreement, ours.size(),
                    theirs.size(), figures.c_str());
        EXPECT_GE(agreement, floor.agreement);
    }
}
