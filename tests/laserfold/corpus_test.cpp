#include <gtest/gtest.h>

#include <filesystem>

#include "convert.h"

using namespace lftest;

TEST(Corpus, EveryStreamConvertsToAValidPdf)
{
    std::filesystem::path corpus = std::filesystem::path(FOLIO_SHARED_DIR) / "corpus";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no shared corpus";
    int seen = 0;
    for (auto& e : std::filesystem::directory_iterator(corpus)) {
        if (e.path().extension() != ".pcl") continue;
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

TEST(Corpus, LoanFormTextReadsBack)
{
    std::filesystem::path file = std::filesystem::path(FOLIO_SHARED_DIR) / "corpus" / "form_1003.pcl";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared corpus";
    Result r = Convert(ReadFile(file));
    std::string text = PdfToText(r.pdf);
    EXPECT_NE(text.find("1 MAIN STREET, SPRINGFIELD"), std::string::npos) << text;
    EXPECT_NE(text.find("ACME MORTGAGE CORP."), std::string::npos) << text;
}
