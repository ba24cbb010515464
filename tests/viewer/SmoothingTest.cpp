// The viewer's smoothing made in one go from the page as drawn, against passes made one by one in
// place, which the viewer used to do.
#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

#include "viewer/ViewerMath.h"

namespace {

// A page with what smoothing meets: white runs (the short cuts), text-like ink, gray edges, blue
// fill data, a rule across the page, ink on every border and a block of noise.
QImage Page(QImage::Format format) {
    QImage page(213, 97, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(12, 8, 60, 20), QColor(20, 40, 200));
    painter.setBrush(QColor(120, 120, 120));
    painter.drawEllipse(QRectF(40.5, 30.3, 70, 30));
    painter.fillRect(QRect(0, 70, 213, 2), Qt::black);
    for (int x = 120; x < 200; x += 4) // strokes a dot or two wide, as of small type
        painter.fillRect(QRect(x, 10 + x % 3, 1 + x % 2, 9), Qt::black);
    painter.end();
    QRandomGenerator random(11);
    for (int y = 78; y < 95; ++y)
        for (int x = 150; x < 200; ++x)
            page.setPixel(x, y, random.generate() | 0xFF000000u);
    for (const QPoint dot : {QPoint(0, 40), QPoint(212, 50), QPoint(100, 0), QPoint(101, 96), QPoint(211, 3)})
        page.setPixel(dot, qRgb(0, 0, 0));
    return page.convertToFormat(format);
}

int DotsApart(const QImage& a, const QImage& b) {
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            apart += a.pixel(x, y) != b.pixel(x, y);
    return apart;
}

// The pass as the viewer defines it, channel by channel: every inner dot the mean of its four
// neighbours, rows top to bottom and dots left to right, the dot above and the left one already
// smoothed.
QImage ReferencePasses(QImage picture, int passes) {
    picture = picture.convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < passes; ++i)
        for (int y = 1; y < picture.height() - 1; ++y)
            for (int x = 1; x < picture.width() - 1; ++x) {
                const QRgb a = picture.pixel(x, y - 1), b = picture.pixel(x, y + 1), l = picture.pixel(x - 1, y),
                           r = picture.pixel(x + 1, y);
                picture.setPixel(x, y,
                                 qRgb((qRed(a) + qRed(b) + qRed(l) + qRed(r)) / 4,
                                      (qGreen(a) + qGreen(b) + qGreen(l) + qGreen(r)) / 4,
                                      (qBlue(a) + qBlue(b) + qBlue(l) + qBlue(r)) / 4));
            }
    return picture;
}

// Pages where the short cuts over settled runs meet what breaks them: wide white margins, ink
// whose smoothing settles a dot from white on white paper and on the gray of the row above, a
// black bar wide enough to settle inside, dots of ink alone in a white run, and rows whose width
// is no multiple of eight.
TEST(ViewerSmoothing, PassesAreTheMeanOfTheFourNeighbours) {
    for (const int width : {213, 64, 35}) {
        QImage page(width, 60, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.fillRect(QRect(3, 5, width - 6, 12), Qt::black);
        painter.fillRect(QRect(2, 20, 3, 30), QColor(0, 0, 255));
        painter.fillRect(QRect(width / 2, 25, 2, 20), QColor(200, 30, 30));
        painter.end();
        for (const QPoint dot : {QPoint(9, 30), QPoint(17, 31), QPoint(width - 4, 40), QPoint(width - 2, 52)})
            page.setPixel(dot, qRgb(10, 10, 10));
        for (int y = 54; y < 58; ++y)
            page.setPixel(1 + y % 5, y, qRgb(250, 254, 253));
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_Grayscale8}) {
            const QImage input = page.convertToFormat(format);
            for (int passes = 1; passes <= 3; ++passes) {
                SCOPED_TRACE(testing::Message() << width << " wide, format " << int(format) << ", " << passes);
                const QImage expected = ReferencePasses(input, passes);
                EXPECT_EQ(DotsApart(SmoothedPicture(input, passes).convertToFormat(QImage::Format_RGB32), expected), 0);
                QImage inPlace = input.copy();
                for (int i = 0; i < passes; ++i)
                    SmoothPass(inPlace);
                EXPECT_EQ(DotsApart(inPlace.convertToFormat(QImage::Format_RGB32), expected), 0);
            }
        }
    }
}

TEST(ViewerSmoothing, SmoothedPictureIsPassesInPlaceWithoutTouchingThePicture) {
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_ARGB32}) {
        const QImage page = Page(format);
        const QImage before = page.copy();
        for (int passes = 0; passes <= 3; ++passes) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << ", " << passes << " passes");
            QImage reference = page.copy();
            for (int i = 0; i < passes; ++i)
                SmoothPass(reference);
            const QImage smoothed = SmoothedPicture(page, passes);
            ASSERT_EQ(smoothed.format(), format);
            ASSERT_EQ(smoothed.size(), page.size());
            EXPECT_EQ(DotsApart(smoothed, reference), 0);
            if (passes > 0) {
                EXPECT_GT(DotsApart(smoothed, page), 1000); // the passes did smooth
            }
            EXPECT_EQ(page, before);
        }
    }
}

// A picture without inner dots comes back as it is; in the smallest one with an inner dot, the
// border stays and each pass makes the centre the mean of its four neighbours.
TEST(ViewerSmoothing, BordersStayAndTheSmallestPictureIsAveraged) {
    for (const QSize size : {QSize(2, 40), QSize(40, 2)}) {
        QImage picture(size, QImage::Format_Grayscale8);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.scanLine(y)[x] = uchar(x * 7 + y * 5);
        EXPECT_EQ(SmoothedPicture(picture, 2), picture);
    }
    QImage tiny(3, 3, QImage::Format_Grayscale8);
    tiny.fill(0);
    tiny.scanLine(0)[1] = 200;
    tiny.scanLine(1)[0] = 100;
    const QImage smoothed = SmoothedPicture(tiny, 2);
    EXPECT_EQ(smoothed.scanLine(1)[1], (200 + 100 + 0 + 0) / 4);
    EXPECT_EQ(smoothed.scanLine(0)[1], 200);
    EXPECT_EQ(smoothed.scanLine(1)[0], 100);
}

// Made smaller, the page keeps its mean over every block of dots it covers exactly: a page of
// 3 x 3 blocks of four shades shrunk to a third is those shades.
TEST(ViewerScaling, ShrinkingAveragesTheDotsEachCovers) {
    QImage page(12, 9, QImage::Format_Grayscale8);
    const int shades[] = {0, 255, 97, 128};
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            page.scanLine(y)[x] = uchar(shades[(x / 3 + y / 3) % 4]);
    const QImage flat = ScaledPicture(page, QSize(4, 3));
    ASSERT_EQ(flat.format(), QImage::Format_Grayscale8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(flat.constScanLine(y)[x], shades[(x + y) % 4]) << x << "," << y;
    // A white dot in the block at (1, 1), shade (1 + 1) % 4 = 2: its mean moves by a ninth.
    page.scanLine(4)[4] = 255;
    EXPECT_EQ(ScaledPicture(page, QSize(4, 3)).constScanLine(1)[1], qRound((8 * 97 + 255) / 9.0));
    // Seven dots into three: in thirds of a dot, each target dot covers 7, its first and last
    // source dots in part: 3 + 3 + 1, 2 + 3 + 2, 1 + 3 + 3.
    QImage seven(7, 3, QImage::Format_Grayscale8);
    const int row[] = {0, 90, 255, 30, 60, 200, 10};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            seven.scanLine(y)[x] = uchar(row[x]);
    const QImage three = ScaledPicture(seven, QSize(3, 1));
    EXPECT_EQ(three.constScanLine(0)[0], qRound((3 * 0 + 3 * 90 + 1 * 255) / 7.0));
    EXPECT_EQ(three.constScanLine(0)[1], qRound((2 * 255 + 3 * 30 + 2 * 60) / 7.0));
    EXPECT_EQ(three.constScanLine(0)[2], qRound((1 * 60 + 3 * 200 + 3 * 10) / 7.0));
}

// On a page the shrunk gray picture is Qt's smooth scaling but for rounding, at the viewer's
// zooms; from half its size up, where Qt scales gray otherwise, it is Qt's own.
TEST(ViewerScaling, ShrunkPageDiffersFromQtsScalingOnlyByRounding) {
    const QImage page = SmoothedPicture(Page(QImage::Format_Grayscale8), 1);
    for (const double zoom : {0.1, 0.2, 0.37, 0.45, 0.49, 0.5, 0.74, 0.99}) {
        SCOPED_TRACE(zoom);
        const QSize size(qRound(page.width() * zoom), qRound(page.height() * zoom));
        const QImage ours = ScaledPicture(page, size);
        const QImage qts = page.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(ours.size(), size);
        ASSERT_EQ(ours.format(), QImage::Format_Grayscale8);
        int most = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                most = std::max(most, std::abs(ours.constScanLine(y)[x] - qts.constScanLine(y)[x]));
        EXPECT_LE(most, 1);
    }
}

} // namespace
