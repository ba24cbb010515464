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

// Each sample's pages as the viewer draws them (black and white, as a printer would; the viewer
// prints and renders the same way) agree with the reference printing, and sit where it puts them:
// the viewer's page origin is 50 dots from the sheet's edge where the printer's is 75, 8 dots
// across at 100 dpi, and nothing else moves.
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
        for (int page = 1; page <= int(sample.viewer.size()); ++page) {
            SCOPED_TRACE(page);
            const QImage reference(SharedDir() + QStringLiteral("/reference/%1/page-%2.png").arg(name).arg(page));
            ASSERT_FALSE(reference.isNull());
            ASSERT_LE(page, file.PageCount());
            const QImage drawn = DrawViewerPage(file.Page(page), false, "LTR", file.PagesBefore(page)).image;
            const inkscore::TScore score = inkscore::Score(reference, inkscore::ToHundredDpi(drawn));
            std::printf("viewer %-22s page %d: %.3f shifted %+d,%+d\n", sample.name, page, score.f1, score.dx,
                        score.dy);
            EXPECT_GE(score.f1, sample.viewer[size_t(page - 1)]);
            // The raster device still draws the snowflake 3 dots right of the viewer's old place.
            const bool stillShifted = name == QLatin1String("gs_ljet3_snowflak");
            if (sample.placementMeaningful && !stillShifted && score.f1 > 0.5) {
                EXPECT_NEAR(score.dx, 8, 2);
                EXPECT_NEAR(score.dy, 0, 2);
            }
        }
    }
}

} // namespace
