#include <gtest/gtest.h>

#include "convert.h"
#include "laserfold/security.h"

using namespace lftest;

TEST(Security, PermissionValues) {
    EXPECT_EQ(laserfold::PermissionValue(""), -4);
    EXPECT_EQ(laserfold::PermissionValue("P"), -8);
    EXPECT_EQ(laserfold::PermissionValue("pmca"), -64);
    EXPECT_EQ(laserfold::PermissionValue("X"), -4);
}

TEST(Security, DenyPrintingAloneEncrypts) {
    Result r = Convert("Secret text", {"-EF:P"});
    ASSERT_EQ(r.rc, 0);
    EXPECT_NE(r.pdf.find("3 0 obj << /Filter /Standard /V 1 /R 2 \r\n/O ("), std::string::npos);
    EXPECT_NE(r.pdf.find("/P -8 >>"), std::string::npos);
    EXPECT_NE(r.pdf.find("/Encrypt 3 0 R /ID[<"), std::string::npos);
    EXPECT_EQ(r.pdf.find("Laserfold from Corvane"), std::string::npos); // the information values are encrypted
    ExpectXrefConsistent(r.pdf);
    ExpectQpdfAccepts(r.pdf);
    auto path = WriteFile(TempDir() / "enc.pdf", r.pdf);
    auto [rc, show] = lftest::Run("qpdf --show-encryption '" + path + "'");
    EXPECT_NE(show.find("R = 2"), std::string::npos) << show;
    EXPECT_NE(show.find("print low resolution: not allowed"), std::string::npos) << show;
    auto info = lftest::Run("pdfinfo '" + path + "'").second;
    EXPECT_NE(info.find("print:no"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer:        Laserfold from Corvane"), std::string::npos) << info;
    EXPECT_NE(PdfToText(r.pdf).find("Secret text"), std::string::npos);
}

TEST(Security, UnknownLetterLeavesFileInClear) {
    Result r = Convert("x", {"-EF:X"});
    EXPECT_EQ(r.pdf.find("/Encrypt"), std::string::npos);
    EXPECT_NE(r.pdf.find("3 0 obj \r\n0\r\nendobj"), std::string::npos);
}

TEST(Security, UserPasswordOpensAndDecrypts) {
    for (const char* compression : {"-CNONE", "-CSIZE"}) {
        Result r = Convert(Esc("Page one~*c300a30b0P\fPage two"), {"-EU:user", "-EO:owner", "-EF:MCA", compression});
        auto dir = TempDir();
        auto path = WriteFile(dir / "enc.pdf", r.pdf);
        EXPECT_EQ(r.pdf.find("Page one"), std::string::npos);
        auto [rc,
              out] = lftest::Run("qpdf --password=user --decrypt '" + path + "' '" + (dir / "dec.pdf").string() + "'");
        EXPECT_EQ(rc, 0) << out;
        std::string clear = ReadFile(dir / "dec.pdf");
        auto text = lftest::Run("pdftotext '" + (dir / "dec.pdf").string() + "' -").second;
        EXPECT_NE(text.find("Page one"), std::string::npos) << text;
        EXPECT_NE(text.find("Page two"), std::string::npos) << text;
        auto show = lftest::Run("qpdf --password=user --show-encryption '" + path + "'").second;
        EXPECT_NE(show.find("modify anything: not allowed"), std::string::npos) << show;
        EXPECT_NE(show.find("extract for any purpose: not allowed"), std::string::npos) << show;
        EXPECT_NE(show.find("modify annotations: not allowed"), std::string::npos) << show;
        EXPECT_NE(show.find("print high resolution: allowed"), std::string::npos) << show;
        auto wrong = lftest::Run("qpdf --password=nope --check '" + path + "'");
        EXPECT_NE(wrong.first, 0);
        auto pages = lftest::Run("pdftoppm -r 20 -upw user -png '" + path + "' '" + (dir / "p").string() + "'");
        EXPECT_EQ(pages.first, 0) << pages.second;
    }
}

TEST(Security, DifferentSecondsGiveDifferentKeys) {
    Result a = Convert("same", {"-EU:u"}, 5);
    Result b = Convert("same", {"-EU:u"}, 6);
    Result a2 = Convert("same", {"-EU:u"}, 5);
    EXPECT_EQ(a.pdf, a2.pdf);
    auto id = [](const std::string& pdf) { return pdf.substr(pdf.find("/ID[<"), 40); };
    EXPECT_NE(id(a.pdf), id(b.pdf));
    EXPECT_NE(a.pdf.substr(a.pdf.find("stream\r\n")), b.pdf.substr(b.pdf.find("stream\r\n")));
}

TEST(Security, PasswordsBeyondThirtyTwoBytesAreCut) {
    std::string base(32, 'k');
    Result a = Convert("x", {"-EU:" + base});
    Result b = Convert("x", {"-EU:" + base + "extra"});
    EXPECT_EQ(a.pdf, b.pdf);
    Result c = Convert("x", {"-EU:" + base.substr(1) + "z"});
    EXPECT_NE(a.pdf, c.pdf);
}
