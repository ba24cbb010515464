#include "codec/RasterRow.h"
#include "print/PclRaster.h"
#include "print/PdfExport.h"
#include "print/PrintCheckers.h"
#include "print/PrintJobStream.h"
#include "settings/SettingsFixture.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Unpacked(const QByteArray& packed, int length) {
    QByteArray row(length + 16, '\0');
    const std::size_t n = pclraster::DecodeRow(2, reinterpret_cast<const std::uint8_t*>(packed.constData()),
                                               std::size_t(packed.size()), reinterpret_cast<std::uint8_t*>(row.data()),
                                               std::size_t(row.size()), 0);
    return row.left(qsizetype(n));
}

TEST(PclRaster, PackBitsRowsDecodeToWhatWasPacked) {
    QByteArray noise(300, '\0');
    QRandomGenerator random(7);
    for (char& c : noise)
        c = char(random.bounded(256));
    const struct {
        const char* what;
        QByteArray row;
        int packedAtMost; // -1: no bound
    } cases[] = {
        {"one byte", QByteArray(1, 'x'), 2},
        {"a run of 3: control and byte", QByteArray(3, '\xAA'), 2},
        {"a run of 128 is one run", QByteArray(128, '\x00'), 2},
        {"129 need a second run", QByteArray(129, '\xFF'), 4},
        {"300 of one byte", QByteArray(300, '\x55'), 6},
        {"pairs stay literal", QByteArrayLiteral("aabbccdd"), 9},
        {"literal, run, literal", QByteArrayLiteral("xyz") + QByteArray(10, 'q') + "uvw", 10},
        {"a literal of 200 is split at 128", noise.left(200), 202},
        {"noise", noise, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray packed = PackBitsRow(c.row);
        EXPECT_EQ(Unpacked(packed, int(c.row.size())), c.row);
        if (c.packedAtMost >= 0) {
            EXPECT_LE(packed.size(), c.packedAtMost);
        }
    }
    EXPECT_TRUE(PackBitsRow(QByteArray()).isEmpty());
}

TEST(PclRaster, AWhiteSheetHasNoRaster) {
    QImage sheet(2550, 3300, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    EXPECT_TRUE(PclRasterSheet(sheet).isEmpty());
}

class PclRasterPrintTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        if (!HaveTool("pdftoppm"))
            GTEST_SKIP() << "poppler-utils are needed";
    }
    QTemporaryDir work;
};

// A sheet drawn as a printer draws it, through the converter: the picture's marks stand where the
// picture puts them on the sheet, and a gray prints as that share of dots.
TEST_F(PclRasterPrintTest, MarksStandWhereTheSheetHasThem) {
    QImage sheet(2550, 3300, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter p(&sheet);
        p.fillRect(QRect(300, 450, 600, 90), Qt::black);    // a bar near the top
        p.fillRect(QRect(1500, 3000, 900, 120), Qt::black); // a bar near the foot, right
        p.fillRect(QRect(300, 1500, 1200, 400), QColor(128, 128, 128));
    }
    TQXRPrintJobStream job;
    job.Reset();
    job.AddPicturePage(nullptr, 1, PclRasterSheet(sheet));
    job.Reset();
    const QString pdf = work.filePath("sheet.pdf");
    ASSERT_TRUE(ConvertPCLStringToPDF(job.Bytes(), pdf, nullptr, {"-LETTER"}).written);
    ASSERT_EQ(RunTool("pdftoppm", {"-r", "300", "-gray", "-png", "-singlefile", pdf, work.filePath("out")}).exitCode,
              0);
    const QImage printed(work.filePath("out.png"));
    ASSERT_EQ(printed.size(), sheet.size());

    // The ink of a region of the printed sheet, 0 to 1.
    const auto ink = [&](const QRect& r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += qGray(printed.pixel(x, y)) < 128;
        return double(dark) / (r.width() * r.height());
    };
    // Inside each bar (8 dots in from its edges) all ink, in a strip 10 to 18 dots outside it
    // none: the converter's page may lie a few dots off the printer's, not a margin's width.
    for (const QRect bar : {QRect(300, 450, 600, 90), QRect(1500, 3000, 900, 120)}) {
        SCOPED_TRACE(bar.top());
        EXPECT_GT(ink(bar.adjusted(8, 8, -8, -8)), 0.99);
        EXPECT_LT(ink(QRect(bar.left() - 18, bar.top(), 8, bar.height())), 0.01);
        EXPECT_LT(ink(QRect(bar.right() + 11, bar.top(), 8, bar.height())), 0.01);
        EXPECT_LT(ink(QRect(bar.left(), bar.top() - 18, bar.width(), 8)), 0.01);
        EXPECT_LT(ink(QRect(bar.left(), bar.bottom() + 11, bar.width(), 8)), 0.01);
    }
    // Middle gray: half of the dots.
    EXPECT_NEAR(ink(QRect(340, 1540, 1100, 300)), 0.5, 0.08);
}

} // namespace
