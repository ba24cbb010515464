#include <gtest/gtest.h>

#include <QDir>

#include "pcl/PCLTestSupport.h"
#include "platform/Prompt.h"

namespace {

QString CorpusDir() { return QStringLiteral(FOLIO_SHARED_DIR "/corpus"); }

int DarkDots(const QImage& image) {
    int n = 0;
    DarkBounds(image.convertToFormat(QImage::Format_RGB32), &n);
    return n;
}

// Every sample stream splits into pages and its first page draws, and the pictures that matter
// are really on the page.
TEST(Corpus, SampleStreamsSplitAndDraw) {
    EnsureGuiApplication();
    if (!QDir(CorpusDir()).exists())
        GTEST_SKIP() << "no sample streams at " << CorpusDir().toStdString();
    TScriptedPrompt prompt;
    const QStringList files = QDir(CorpusDir()).entryList({QStringLiteral("*.pcl")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    QHash<QString, int> dots;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        TPCLBuffer form;
        form.LoadFromFile(CorpusDir() + QLatin1Char('/') + name);
        ASSERT_NO_THROW(form.ParseEntirePCL());
        if (form.GetPageCount() == 0)
            continue;
        const QImage shown = DrawViewerPage(form.GetPCLPage(1)->Bytes(), false, "LTR").image;
        EXPECT_EQ(shown.width(), 2450);
        dots.insert(name, DarkDots(shown));
    }
    // A full-page picture in modes 2 and 3, and one in delta rows with Y offsets.
    EXPECT_GT(dots.value(QStringLiteral("gs_ljet4_golfer.pcl")), 1000000);
    EXPECT_GT(dots.value(QStringLiteral("gs_ljet3_snowflak.pcl")), 100000);
    EXPECT_GT(dots.value(QStringLiteral("form_1003.pcl")), 20000);
    EXPECT_GT(dots.value(QStringLiteral("softfont_signature.pcl")), 5000);
    EXPECT_GT(dots.value(QStringLiteral("raster_modes.pcl")), 100000);
}

} // namespace
