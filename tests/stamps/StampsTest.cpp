#include "docset/Stamps.h"
#include "platform/Ansi.h"

#include <gtest/gtest.h>

namespace {

const QByteArray E("\x1b");
const QByteArray kSmall = E + "(10U" + E + "(s1P" + E + "(s6.00V" + E + "(s0S" + E + "(s0B" + E +
                          "(s5T";
const QByteArray kNormal = E + "(10U" + E + "(s1P" + E + "(s10.00V" + E + "(s0S" + E + "(s0B" +
                           E + "(s5T";

}  // namespace

TEST(Stamps, FormNameStampPositions) {
    struct Case {
        const char* size;
        const char* orientation;
        const char* y;
    } cases[] = {{"LTR", "PORTRAIT", "3095"},  {"letter", "PORTRAIT", "3095"},
                 {"LEGAL", "PORTRAIT", "3995"}, {"XYZ", "PORTRAIT", "3995"},
                 {"LTR", "LANDSCAPE", "2345"},  {"LEGAL", "landscape", "2345"}};
    for (const Case& c : cases) {
        const QString stamp = MakeFormNameStamp(c.size, c.orientation, QString::fromUtf8("Nöte"));
        EXPECT_EQ(stamp, FromAnsi(E + "*p0X" + E + "*p" + c.y + "Y" + kSmall) +
                             QString::fromUtf8("Nöte") + FromAnsi(kNormal))
            << c.size << c.orientation;
    }
}

TEST(Stamps, FooterStampPositions) {
    struct Case {
        const char* footer;
        bool barcodes;
        const char* size;
        const char* orientation;
        const char* x;
        const char* y;
    } cases[] = {
        {"", true, "LTR", "PORTRAIT", "1200", "3095"},
        {"COPY", true, "LEGAL", "PORTRAIT", "1120", "3995"},   // |1200 - 80|
        {"COPY", false, "LEGAL", "PORTRAIT", "1160", "3995"},  // |1200 - 40|
        {"0123456789012345678901234567890123456789012345678901234567890123456789", true, "LTR",
         "PORTRAIT", "200", "3095"},                           // |1200 - 1400|
        {"ABC", false, "LTR", "PORTRAIT", "1170", "3095"},     // 60 div 2
        {"X", true, "LETTER", "LANDSCAPE", "1650", "2340"},
        {"X", true, "LEGAL", "LANDSCAPE", "2100", "2340"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeFooterStamp(c.footer, c.barcodes, c.size, c.orientation),
                  kNormal + E + "*p" + c.x + "X" + E + "*p" + c.y + "Y" + c.footer)
            << c.footer;
    }
}

TEST(Stamps, BarcodeValue) {
    EXPECT_EQ(MakeBarcodeValue("12345", "F1", 1, 0, true), "0012345F111");
    EXPECT_EQ(MakeBarcodeValue("123456789", "F1", 2, 9, true), "1234567F1210");
    EXPECT_EQ(MakeBarcodeValue("", "F", 1, -1, true), "0000000F10");
    EXPECT_EQ(MakeBarcodeValue("12345", "F1", 1, 0, false), "");
}

TEST(Stamps, BarcodeStampLayout) {
    EXPECT_EQ(MakeBarcodeStamp("BR", "LTR", "PORTRAIT", "128", ""), "");

    const QByteArray value = "ABCDEFGHIJKL";  // 668 dots, 84 bytes a row
    struct Case {
        const char* position;
        const char* size;
        const char* orientation;
        const char* x;
        const char* y;
    } cases[] = {
        {"xx", "LTR", "PORTRAIT", "0", "0"},       {"BR", "LEGAL", "PORTRAIT", "1712", "3960"},
        {"br", "LTR", "PORTRAIT", "1712", "3060"}, {"BLX", "LTR", "PORTRAIT", "0", "3060"},
        {"TR", "LTR", "PORTRAIT", "1712", "0"},    {"B", "LTR", "PORTRAIT", "0", "0"},
        {"BR", "LTR", "LANDSCAPE", "2462", "2345"}, {"BR", "LETTER", "LANDSCAPE", "3362", "2345"},
    };
    for (const Case& c : cases) {
        const QByteArray stamp = MakeBarcodeStamp(c.position, c.size, c.orientation, "128", value);
        const QByteArray head = E + "*p" + c.x + "X" + E + "*p" + c.y + "Y" + E + "*t300R" + E +
                                "*r1A" + E + "*r0F";
        EXPECT_TRUE(stamp.startsWith(head)) << c.position << c.size << c.orientation;
        EXPECT_TRUE(stamp.endsWith(E + "*rB"));
        EXPECT_EQ(stamp.size(), head.size() + 60 * (6 + 84) + 4);
        EXPECT_EQ(stamp.count(E + "*b84W"), 60);
    }
}

TEST(Stamps, Symbology39GivesEmptyRows) {
    const QByteArray stamp = MakeBarcodeStamp("BR", "LTR", "PORTRAIT", "39 extra", "ABC");
    EXPECT_TRUE(stamp.startsWith(E + "*p2380X" + E + "*p3060Y"));
    EXPECT_EQ(stamp.count(E + "*b0W"), 60);
    // Anything else is Code 128.
    EXPECT_EQ(MakeBarcodeStamp("BR", "LTR", "PORTRAIT", "QR", "ABC"),
              MakeBarcodeStamp("BR", "LTR", "PORTRAIT", "128", "ABC"));
}

TEST(Stamps, TitleCase) {
    EXPECT_EQ(TitleCaseFormName("NOTE FORM  two"), "Note Form  Two");
    EXPECT_EQ(TitleCaseFormName(""), "");
}

#include "docset/DocSet.h"

TEST(Stamps, BarcodeValueNamesThePrintedPage) {
    TDocSet set;
    set.fworksheetNumber = "12345";
    EXPECT_EQ(MakeBarcodeValue(set), "");  // no current form
    auto form = std::make_unique<TDocSetForm>("F1", "d", 1, "B", "LTR", false, false, false, "");
    TDocSetForm* f1 = form.get();
    set.fForms.Add("F1", std::move(form));
    set.fCurrentForm = f1;
    EXPECT_EQ(MakeBarcodeValue(set), "0012345F110");  // page index left at -1
    EXPECT_EQ(MakeBarcodeValueForPage(set, *f1, 0), "0012345F111");
    EXPECT_EQ(MakeBarcodeValueForPage(set, *f1, 2), "0012345F113");
    EXPECT_EQ(set.fCurrentForm, f1);
    f1->fBarcodes = false;
    EXPECT_EQ(MakeBarcodeValue(set), "");
}
