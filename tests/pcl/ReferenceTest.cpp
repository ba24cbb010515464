#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "InkScore.h"
#include "ReferenceSamples.h"
#include "pcl/PCLTestSupport.h"
#include "pcl/PageRender.h"
#include "platform/Prompt.h"

namespace {

QString SharedDir() { return QStringLiteral(FOLIO_SHARED_DIR); }

// A portrait sheet at 100 dpi with a letter F on it: no turn of it looks like another.
QImage SheetWithF(int dx = 0, int dy = 0) {
    QImage sheet(60, 80, QImage::Format_Grayscale8);
    sheet.fill(255);
    const auto ink = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0 + dy; y < y1 + dy; ++y)
            for (int x = x0 + dx; x < x1 + dx; ++x)
                sheet.scanLine(y)[x] = 0;
    };
    ink(10, 10, 14, 60); // stem
    ink(10, 10, 40, 14); // top arm
    ink(10, 30, 30, 34); // middle arm
    return sheet;
}

// The score turns the test page to meet the reference, as the outside scorer does: a sheet drawn
// as it lies meets a printing that carries it turned. Qt turns clockwise, the score reports the
// counter-clockwise turn that undoes it. With one dot of tolerance a picture agrees fully at a
// shift of one dot either way too; as in the outside scorer, the first such shift is reported.
TEST(InkScore, TurnsTheTestPageToMeetTheReference) {
    const QImage reference = SheetWithF();
    const struct {
        int qtClockwise;
        int shiftX, shiftY; // the test's F moved on its sheet before turning
        int turn, dx, dy;   // what the score reports
    } cases[] = {
        {0, 0, 0, 0, 0, 0},     {0, 3, -2, 0, -3, 2}, // drawn 3 right and 2 up: moved back 3 left and 2 down
        {90, 0, 0, 90, 0, 0},                         // an 80 x 60 sheet
        {270, 0, 0, 270, 0, 0}, {180, 0, 0, 180, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qtClockwise);
        const QImage test = SheetWithF(c.shiftX, c.shiftY).transformed(QTransform().rotate(c.qtClockwise));
        ASSERT_EQ(test.size(), c.qtClockwise % 180 ? QSize(80, 60) : QSize(60, 80));
        const inkscore::TScore score = inkscore::Score(reference, test);
        EXPECT_DOUBLE_EQ(score.f1, 1.0);
        EXPECT_EQ(score.turn, c.turn);
        EXPECT_NEAR(score.dx, c.dx, 1);
        EXPECT_NEAR(score.dy, c.dy, 1);
    }
    // A mirrored F is no turn of it: no turn agrees fully.
    const QImage mirrored = reference.mirrored(true, false);
    EXPECT_LT(inkscore::Score(reference, mirrored).f1, 0.9);
}

// Each sample's pages as the viewer draws them (black and white, as a printer would; the viewer
// prints and renders the same way) agree with the reference printing, and sit where it puts them:
// the viewer's page origin is 50 dots from the sheet's edge where the printer's is 75 (portrait) or
// 60 (landscape), 8 or 3 dots across at 100 dpi, and nothing else moves.
TEST(ReferencePrinting, ViewerPagesMatchThePrintedSheet) {
    EnsureGuiApplication();
    if (!QDir(SharedDir() + QStringLiteral("/reference")).exists())
        GTEST_SKIP() << "no reference printings under " << SharedDir().toStdString();
    TScriptedPrompt prompt;
    for (const refsamples::TSample& sample : refsamples::Samples()) {
        const QString name = QString::fromLatin1(sample.name);
        SCOPED_TRACE(sample.name);
        TPCLFile file;
        file.Load(SharedDir() + QStringLiteral("/corpus/") + name + QStringLiteral(".pcl"));
        // The viewer draws a page on the sheet its form names: the size the page sets, or that of
        // the page before.
        QByteArray size = "LTR";
        for (int page = 1; page <= int(sample.viewer.size()); ++page) {
            SCOPED_TRACE(page);
            const QImage reference(SharedDir() + QStringLiteral("/reference/%1/page-%2.png").arg(name).arg(page));
            ASSERT_FALSE(reference.isNull());
            ASSERT_LE(page, file.PageCount());
            size = PrintedPageSetup(file.Page(page), size).size;
            const QImage drawn = DrawViewerPage(file.Page(page), false, size, file.PagesBefore(page)).image;
            const inkscore::TScore score = inkscore::Score(reference, inkscore::ToHundredDpi(drawn));
            std::printf("viewer %-22s page %d: %.3f turned %d shifted %+d,%+d\n", sample.name, page, score.f1,
                        score.turn, score.dx, score.dy);
            EXPECT_GE(score.f1, sample.viewer[size_t(page - 1)]);
            // The raster device still draws the snowflake 3 dots right of the viewer's old place.
            const bool stillShifted = name == QLatin1String("gs_ljet3_snowflak");
            if (sample.placementMeaningful && !stillShifted && score.f1 > 0.5) {
                const bool landscape = drawn.width() > drawn.height();
                const auto [dx, dy] = inkscore::TurnedShift(landscape ? 3 : 8, 0, score.turn);
                EXPECT_NEAR(score.dx, dx, 2);
                EXPECT_NEAR(score.dy, dy, 2);
            }
        }
    }
}

} // namespace
