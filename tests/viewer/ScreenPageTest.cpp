// The page the viewer smooths and scales: a black-and-white page handed over in 8-bit gray must hold
// the very dots of the packed page that printing and rendering keep; a colour page without colour,
// handed over in gray too, must show as the 32-bit page did.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "pcl/PageRender.h"
#include "viewer/ViewerMath.h"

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
// a hatch, a raster strip and an HP-GL/2 line: every way ink reaches the page. The printed text
// page has CG Times in Courier's place: nothing on it is in colour.
QByteArray MixedPage(bool printedText = false) {
    QByteArray pcl = Esc("E") + Esc("&l0O");
    pcl += Esc("*p300x300Y") + Esc(printedText ? "(s1p12v0s0b4101T" : "(s0p12h10v0s0b4099T") +
           "JOHN Q. PUBLIC 123-45-6789";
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

QImage Shown(const QImage& smoothed, double zoom) {
    return ScaledPicture(smoothed, QSize(qRound(smoothed.width() * zoom), qRound(smoothed.height() * zoom)));
}

int MostApart(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            most = std::max(
                {most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

// A colour page on which nothing is in colour is smoothed and scaled in gray, and shows on the
// screen as its 32-bit page does, but for a level of rounding in the scaling: at the viewer's own
// size, smaller and at the drawn size, with the colour view's two smoothing passes.
TEST(ViewerScreenPage, ColourPageWithoutColourShowsAsItsColourPicture) {
    EnsureGui();
    QList<QByteArray> streams{MixedPage(true)};
    QFile pattern(QStringLiteral(FOLIO_SHARED_DIR "/corpus/pattern.pcl"));
    if (pattern.open(QIODevice::ReadOnly))
        streams << pattern.readAll();
    for (const QByteArray& pcl : streams) {
        SCOPED_TRACE(pcl.left(40).toHex().constData());
        const QImage drawn = DrawViewerPage(pcl, true, "LTR").image;
        const QImage gray = DrawScreenPage(pcl, true, "LTR").image;
        ASSERT_EQ(drawn.format(), QImage::Format_RGB32);
        ASSERT_EQ(gray.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(MostApart(gray, drawn), 0);
        const QImage colourSmoothed = SmoothedPicture(drawn, 2);
        const QImage graySmoothed = SmoothedPicture(gray, 2);
        for (const double zoom : {0.2, 0.37, 1.0}) {
            SCOPED_TRACE(zoom);
            const QSize size(qRound(drawn.width() * zoom), qRound(drawn.height() * zoom));
            const QImage before = colourSmoothed.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage now = Shown(graySmoothed, zoom);
            ASSERT_EQ(now.size(), before.size());
            EXPECT_LE(MostApart(now, before), 1);
        }
    }
}

// Anything in colour keeps the page in 32 bits, its colour shown: a rectangle in the PCL's red, the
// signature area's red outline, the fill data in blue. A dot shows the colour when that channel
// stands well above the other two.
TEST(ViewerScreenPage, ColourStaysOnTheColourPage) {
    EnsureGui();
    const QByteArray printed = Esc("E") + Esc("*p300x300Y") + Esc("(s1p12v0s0b4101T") + "Borrower";
    const auto red = [](QRgb p) { return qRed(p) - std::max(qGreen(p), qBlue(p)) > 60; };
    const auto blue = [](QRgb p) { return qBlue(p) - std::max(qRed(p), qGreen(p)) > 60; };
    const struct {
        const char* what;
        QByteArray pcl;
        bool (*inColour)(QRgb);
    } cases[] = {
        {"red rectangle", printed + Esc("*r3U") + Esc("*v1S") + Esc("*p600x600Y") + Esc("*c300a200b0P"), red},
        {"signature area", printed + Esc("(s600.600.900.800Z"), red},
        {"fill data", printed + Esc("*p600x600Y") + Esc("(s0p12h10v0s0b4099T") + "JOHN Q. PUBLIC", blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage page = DrawScreenPage(c.pcl + "\x0c", true, "LTR").image;
        ASSERT_EQ(page.format(), QImage::Format_RGB32);
        const QImage shown = Shown(SmoothedPicture(page, 2), 0.37);
        int inColour = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                inColour += c.inColour(shown.pixel(x, y));
        EXPECT_GT(inColour, 20);
    }
}

} // namespace
