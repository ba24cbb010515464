#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

#include "InkScore.h"
#include "ReferenceSamples.h"
#include "pcl/PCLTestSupport.h"
#include "pcl/PageRender.h"
#include "pcl/RasterDevice.h"
#include "platform/Prompt.h"

namespace {

QString SharedDir() { return QStringLiteral(FOLIO_SHARED_DIR); }

using TDraw = std::function<QImage(const TPCLFile& file, int page)>;

// Each sample's pages drawn the viewer's way (black and white, as a printer would) agree with
// the reference printing, and sit where it puts them: the viewer's page origin is 50 dots from
// the sheet's edge where the printer's is 75, 8 dots across at 100 dpi, and nothing else moves.
void ScoreEngine(const char* engine, std::vector<double> refsamples::TSample::*floors, bool checkPlacement,
                 const TDraw& draw) {
    EnsureGuiApplication();
    if (!QDir(SharedDir() + QStringLiteral("/reference")).exists())
        GTEST_SKIP() << "no reference printings under " << SharedDir().toStdString();
    TScriptedPrompt prompt;
    for (const refsamples::TSample& sample : refsamples::Samples()) {
        const QString name = QString::fromLatin1(sample.name);
        SCOPED_TRACE(sample.name);
        TPCLFile file;
        file.Load(SharedDir() + QStringLiteral("/corpus/") + name + QStringLiteral(".pcl"));
        const std::vector<double>& floor = sample.*floors;
        for (int page = 1; page <= int(floor.size()); ++page) {
            SCOPED_TRACE(page);
            const QImage reference(SharedDir() + QStringLiteral("/reference/%1/page-%2.png").arg(name).arg(page));
            ASSERT_FALSE(reference.isNull());
            ASSERT_LE(page, file.PageCount());
            const QImage drawn = draw(file, page);
            const inkscore::TScore score = inkscore::Score(reference, inkscore::ToHundredDpi(drawn));
            std::printf("%s %-22s page %d: %.3f shifted %+d,%+d\n", engine, sample.name, page, score.f1, score.dx,
                        score.dy);
            EXPECT_GE(score.f1, floor[size_t(page - 1)]);
            if (checkPlacement && sample.placementMeaningful && score.f1 > 0.5) {
                EXPECT_NEAR(score.dx, 8, 2);
                EXPECT_NEAR(score.dy, 0, 2);
            }
        }
    }
}

TEST(ReferencePrinting, ViewerPagesMatchThePrintedSheet) {
    ScoreEngine("viewer", &refsamples::TSample::viewer, true, [](const TPCLFile& file, int page) {
        return RenderPCLPage(file.Page(page), 0, "LTR", file.PagesBefore(page)).image;
    });
}

// The same pages drawn by the raster device from Laserfold's interpreter, black and white. Its
// shifts are printed, not yet held: HP-GL/2 pictures and overlays still move in the interpreter.
TEST(ReferencePrinting, RasterPagesMatchThePrintedSheet) {
    ScoreEngine("raster", &refsamples::TSample::raster, false, [](const TPCLFile& file, int page) {
        TRasterOptions options;
        options.depth = 1;
        options.letter = true;
        return DrawPCLPage(file.Page(page), options, file.PagesBefore(page)).image;
    });
}

} // namespace
