#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>

#include "InkScore.h"
#include "ReferenceSamples.h"

#include "convert.h"

using namespace lftest;

TEST(Corpus, EveryStreamConvertsToAValidPdf) {
    std::filesystem::path corpus = std::filesystem::path(FOLIO_SHARED_DIR) / "corpus";
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no shared corpus";
    int seen = 0;
    for (auto& e : std::filesystem::directory_iterator(corpus)) {
        if (e.path().extension() != ".pcl")
            continue;
        ++seen;
        std::string pcl = ReadFile(e.path());
        Result r = Convert(pcl);
        EXPECT_EQ(r.rc, 0) << e.path();
        EXPECT_GE(PageCount(r.pdf), 1) << e.path();
        ExpectXrefConsistent(r.pdf);
        ExpectQpdfAccepts(r.pdf, e.path().stem().string() + ".pdf");
    }
    EXPECT_GT(seen, 0);
}

TEST(Corpus, LoanFormTextReadsBack) {
    std::filesystem::path file = std::filesystem::path(FOLIO_SHARED_DIR) / "corpus" / "form_1003.pcl";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no shared corpus";
    Result r = Convert(ReadFile(file));
    std::string text = PdfToText(r.pdf);
    EXPECT_NE(text.find("1 MAIN STREET, SPRINGFIELD"), std::string::npos) << text;
    EXPECT_NE(text.find("ACME MORTGAGE CORP."), std::string::npos) << text;
}

// Each sample converted and rasterized at 100 dpi by pdftoppm agrees with the reference
// printing and sits where it puts it. The reference printer's paper is letter where a stream names
// no size, so the conversion is given letter as its default (-LETTER) in place of A4.
TEST(Corpus, PagesMatchThePrintedSheet) {
    std::filesystem::path shared(FOLIO_SHARED_DIR);
    if (!std::filesystem::is_directory(shared / "reference"))
        GTEST_SKIP() << "no reference printings";
    for (const refsamples::TSample& sample : refsamples::Samples()) {
        SCOPED_TRACE(sample.name);
        Result r = Convert(ReadFile(shared / "corpus" / (std::string(sample.name) + ".pcl")), {"-LETTER"});
        ASSERT_EQ(r.rc, 0);
        std::filesystem::path dir = TempDir();
        WriteFile(dir / "out.pdf", r.pdf);
        auto [rc, out] = lftest::Run("pdftoppm -r 100 -gray -png '" + (dir / "out.pdf").string() + "' '" +
                                     (dir / "page").string() + "'");
        ASSERT_EQ(rc, 0) << out;
        for (int page = 1; page <= int(sample.laserfold.size()); ++page) {
            SCOPED_TRACE(page);
            QImage test;
            for (auto& e : std::filesystem::directory_iterator(dir)) {
                // pdftoppm numbers pages with as many digits as the last one needs
                std::string stem = e.path().stem().string();
                if (stem.rfind("page-", 0) == 0 && std::atoi(stem.c_str() + 5) == page)
                    test = QImage(QString::fromStdString(e.path().string()));
            }
            QImage reference(QString::fromStdString(
                (shared / "reference" / sample.name / ("page-" + std::to_string(page) + ".png")).string()));
            ASSERT_FALSE(reference.isNull());
            ASSERT_FALSE(test.isNull());
            inkscore::TScore score = inkscore::Score(reference, test);
            std::printf("laserfold %-22s page %d: %.3f turned %d shifted %+d,%+d\n", sample.name, page, score.f1,
                        score.turn, score.dx, score.dy);
            EXPECT_GE(score.f1, sample.laserfold[size_t(page - 1)]);
            if (sample.placementMeaningful && score.f1 > 0.5) {
                EXPECT_NEAR(score.dx, 0, 2);
                EXPECT_NEAR(score.dy, 0, 2);
            }
        }
    }
}
