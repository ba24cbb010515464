// The page the viewer smooths and scales: a black-and-white page handed over in 8-bit gray must hold
// the very dots of the packed page that printing and rendering keep.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "pcl/PageRender.h"

namespace {

void EnsureGui() {
    if (QGuiApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "viewer_screen_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

QByteArray Esc(const char* text) { return QByteArray(1, '\x1b') + text; }

// Text in Courier (the fill data, bold on the screen) and a proportional face, a rule, a shade and
// a hatch, a raster strip and an HP-GL/2 line: every way ink reaches the page.
QByteArray MixedPage() {
    QByteArray pcl = Esc("E") + Esc("&l0O");
    pcl += Esc("*p300x300Y") + Esc("(s0p12h10v0s0b4099T") + "JOHN Q. PUBLIC 123-45-6789";
    pcl += Esc("*p300x400Y") + Esc("(s1p14v0s0b4148T") + "Borrower name and address";
    pcl += Esc("*p300x450Y") + Esc("*c1200a4b0P");
    pcl += Esc("*p300x500Y") + Esc("*c600a200b25g2P");
    pcl += Esc("*p1000x500Y") + Esc("*c600a200b5g3P");
    pcl += Esc("*p300x800Y") + Esc("*t150R") + Esc("*r1A") + Esc("*b0M");
    for (int row = 0; row < 40; ++row)
        pcl += Esc("*b6W") + QByteArray("\xF0\x0F\xAA\x55\xFF\x81", 6);
    pcl += Esc("*rB");
    pcl += Esc("%0B") + "IN;SP1;PW0.5;PU1000,1000;PD3000,2500,5000,1000;" + Esc("%0A");
    return pcl + "\x0c";
}

QList<QByteArray> Streams() {
    QList<QByteArray> streams{MixedPage()};
    const QDir corpus(QStringLiteral(FOLIO_SHARED_DIR "/corpus"));
    for (const char* name : {"form_1003.pcl", "pattern.pcl", "softfont_signature.pcl", "hpgl_frames.pcl"}) {
        QFile file(corpus.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            streams << file.readAll();
    }
    return streams;
}

TEST(ViewerScreenPage, BlackAndWhiteInGrayHoldsThePackedPagesDots) {
    EnsureGui();
    for (const QByteArray& pcl : Streams()) {
        for (const QByteArray size : {"LTR", "LGL"}) {
            SCOPED_TRACE(testing::Message() << pcl.left(40).toHex().constData() << " " << size.constData());
            const QImage packed = DrawViewerPage(pcl, false, size).image;
            const QImage gray = DrawScreenPage(pcl, false, size).image;
            ASSERT_EQ(packed.format(), QImage::Format_Mono);
            ASSERT_EQ(gray.format(), QImage::Format_Grayscale8);
            ASSERT_EQ(gray.size(), packed.size());
            EXPECT_EQ(gray, packed.convertToFormat(QImage::Format_Grayscale8));
            int ink = 0;
            for (int y = 0; y < gray.height(); ++y)
                for (int x = 0; x < gray.width(); ++x)
                    ink += gray.constScanLine(y)[x] == 0;
            EXPECT_GT(ink, 1000);
        }
    }
}

TEST(ViewerScreenPage, ColourPagesAreTheViewersOwn) {
    EnsureGui();
    const QImage drawn = DrawViewerPage(MixedPage(), true, "LTR").image;
    ASSERT_EQ(drawn.format(), QImage::Format_RGB32);
    EXPECT_EQ(DrawScreenPage(MixedPage(), true, "LTR").image, drawn);
}

} // namespace
