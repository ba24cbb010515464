#include "docset/Stamps.h"
#include "platform/Ansi.h"

#include <gtest/gtest.h>

namespace {

const QByteArray E("\x1b");
const QByteArray kSmall = E + "(10U" + E + "(s1P" + E + "(s6.00V" + E + "(s0S" + E + "(s0B" + E + "(s5T";
const QByteArray kNormal = E + "(10U" + E + "(s1P" + E + "(s10.00V" + E + "(s0S" + E + "(s0B" + E + "(s5T";

} // namespace

TEST(Stamps, FormNameStampPositions) {
    struct Case {
        const char* size;
        const char* orientation;
        const char* y;
    } cases[] = {{"LTR", "PORTRAIT", "3095"}, {"letter", "PORTRAIT", "3095"}, {"LEGAL", "PORTRAIT", "3995"},
                 {"XYZ", "PORTRAIT", "3995"}, {"LTR", "LANDSCAPE", "2345"},   {"LEGAL", "landscape", "2345"}};
    for (const Case& c : cases) {
        const QString stamp = MakeFormNameStamp(c.size, c.orientation, QString::fromUtf8("Nöte"));
        EXPECT_EQ(stamp,
                  FromAnsi(E + "*p0X" + E + "*p" + c.y + "Y" + kSmall) + QString::fromUtf8("Nöte") + FromAnsi(kNormal))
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
        {"COPY", true, "LEGAL", "PORTRAIT", "1120", "3995"},  // |1200 - 80|
        {"COPY", false, "LEGAL", "PORTRAIT", "1160", "3995"}, // |1200 - 40|
        {"0123456789012345678901234567890123456789012345678901234567890123456789", true, "LTR", "PORTRAIT", "200",
         "3095"},                                          // |1200 - 1400|
        {"ABC", false, "LTR", "PORTRAIT", "1170", "3095"}, // 60 div 2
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

    const QByteArray value = "ABCDEFGHIJKL"; // 668 dots, 84 bytes a row
    struct Case {
        const char* position;
        const char* size;
        const char* orientation;
        const char* x;
        const char* y;
    } cases[] = {
        {"xx", "LTR", "PORTRAIT", "0", "0"},        {"BR", "LEGAL", "PORTRAIT", "1712", "3960"},
        {"br", "LTR", "PORTRAIT", "1712", "3060"},  {"BLX", "LTR", "PORTRAIT", "0", "3060"},
        {"TR", "LTR", "PORTRAIT", "1712", "0"},     {"B", "LTR", "PORTRAIT", "0", "0"},
        {"BR", "LTR", "LANDSCAPE", "2462", "2345"}, {"BR", "LETTER", "LANDSCAPE", "3362", "2345"},
    };
    for (const Case& c : cases) {
        const QByteArray stamp = MakeBarcodeStamp(c.position, c.size, c.orientation, "128", value);
        const QByteArray head = E + "*p" + c.x + "X" + E + "*p" + c.y + "Y" + E + "*t300R" + E + "*r0F" + E + "*r1A";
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
    EXPECT_EQ(MakeBarcodeValue(set), ""); // no current form
    auto form = std::make_unique<TDocSetForm>("F1", "d", 1, "B", "LTR", false, false, false, "");
    TDocSetForm* f1 = form.get();
    set.fForms.Add("F1", std::move(form));
    set.fCurrentForm = f1;
    EXPECT_EQ(MakeBarcodeValue(set), "0012345F110"); // page index left at -1
    EXPECT_EQ(MakeBarcodeValueForPage(set, *f1, 0), "0012345F111");
    EXPECT_EQ(MakeBarcodeValueForPage(set, *f1, 2), "0012345F113");
    EXPECT_EQ(set.fCurrentForm, f1);
    f1->fBarcodes = false;
    EXPECT_EQ(MakeBarcodeValue(set), "");
}

#include "print/PrintCheckers.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

// A landscape page printed with its bar code by the reference interpreter: the bars must run along
// the logical page, at its bottom right, and scan. A raster presentation mode sent after the raster
// has started is ignored by printers, which then print the rows along the physical page instead.
TEST(Stamps, LandscapeBarcodePrintsAlongTheLogicalPage) {
    const QString peer = QStringLiteral(FOLIO_SHARED_DIR) + "/tools/peer/gpcl6";
    if (!QFile::exists(peer) || !HaveTool("zbarimg"))
        GTEST_SKIP() << "the reference interpreter or zbarimg is missing";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray value = "0004711PLAT.40011";
    const QByteArray stamp = MakeBarcodeStamp("BR", "LTR", "LANDSCAPE", "128", value);
    const int bars = int(stamp.mid(stamp.indexOf("*b") + 2).split('W').first().toInt()) * 8;
    {
        QFile pcl(dir.filePath("page.pcl"));
        ASSERT_TRUE(pcl.open(QIODevice::WriteOnly));
        pcl.write(E + "E" + E + "&l2A" + E + "&l1O" + stamp + "\x0c" + E + "E");
    }
    const TToolRun print = RunTool(peer, {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pnggray", "-r300",
                                          "-sOutputFile=" + dir.filePath("page.png"), dir.filePath("page.pcl")});
    ASSERT_EQ(print.exitCode, 0) << print.err.constData();
    const QImage page = QImage(dir.filePath("page.png")).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(page.size(), QSize(2550, 3300)); // the physical letter sheet, portrait

    QRect ink;
    for (int y = 0; y < page.height(); ++y) {
        const uchar* line = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x)
            if (line[x] < 128)
                ink |= QRect(x, y, 1, 1);
    }
    // On the sheet the logical page is turned a quarter: its x runs up the sheet, its y across it.
    // The bars' length runs up the sheet; their 60 rows across it, from logical y 2345 below the
    // 150-dot top margin (2495), cut at the sheet's edge (2550) after 55 rows.
    EXPECT_EQ(ink.left(), 150 + 2345);
    EXPECT_EQ(ink.width(), 2550 - 2495);
    EXPECT_NEAR(ink.height(), bars, 8);
    // The bars end at logical x 3130, right of the 60-dot logical page offset: 3300 - 3190 = 110.
    EXPECT_NEAR(ink.top(), 110, 8);

    const TToolRun scan = RunTool("zbarimg", {"-q", "--raw", dir.filePath("page.png")});
    EXPECT_EQ(scan.out.trimmed(), value);
}
