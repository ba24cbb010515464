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

QImage Shown(const TRenderedPage& page, int passes, double zoom) {
    const QSize size(qRound(page.image.width() * zoom), qRound(page.image.height() * zoom));
    return ShownPicture(SmoothedPicture(page.image, passes), SmoothedPicture(page.blue, passes), size);
}

// How far two pictures are apart: the most levels in any channel of any dot, and how many dots are
// more than one level apart.
struct TApart {
    int most = 0;
    int beyondOne = 0;
};

TApart Apart(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    TApart apart;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            const int most = std::max(
                {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            apart.most = std::max(apart.most, most);
            apart.beyondOne += most > 1;
        }
    return apart;
}

int MostApart(const QImage& a, const QImage& b) { return Apart(a, b).most; }

// A colour page of grays, or of grays and the blue fill data, is smoothed and scaled in 8-bit
// planes (one, or red-and-green and blue), and shows on the screen as its 32-bit page does, but
// for rounding in the scaling: at the viewer's own size, smaller and at the drawn size, with the
// colour view's two smoothing passes. The planes are scaled by the mean of the dots each screen dot
// covers, Qt's 32 bits in fixed point: a level apart, on a form a few dots in a hundred thousand two.
TEST(ViewerScreenPage, ColourPageOfGraysAndBlueShowsAsItsColourPicture) {
    EnsureGui();
    struct TCase {
        QByteArray pcl;
        bool blue;
    };
    QList<TCase> cases{{MixedPage(true), false}, {MixedPage(), true}};
    for (const auto& [name, blue] : {std::pair{"pattern.pcl", false}, std::pair{"form_1003.pcl", true}}) {
        QFile file(QStringLiteral(FOLIO_SHARED_DIR "/corpus/") + name);
        if (file.open(QIODevice::ReadOnly))
            cases << TCase{file.readAll(), blue};
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pcl.left(40).toHex().constData());
        const QImage drawn = DrawViewerPage(c.pcl, true, "LTR").image;
        const TRenderedPage planes = DrawScreenPage(c.pcl, true, "LTR");
        ASSERT_EQ(drawn.format(), QImage::Format_RGB32);
        ASSERT_EQ(planes.image.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(planes.blue.isNull(), !c.blue);
        if (c.blue)
            ASSERT_EQ(planes.blue.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(MostApart(JoinedPlanes(planes.image, planes.blue), drawn), 0);
        // Not asked for planes (a page shown at half size or more), the page stays in 32 bits
        // as drawn.
        const TRenderedPage whole = DrawScreenPage(c.pcl, true, "LTR", {}, false);
        EXPECT_EQ(whole.image, drawn);
        EXPECT_TRUE(whole.blue.isNull());
        const QImage colourSmoothed = SmoothedPicture(drawn, 2);
        for (const double zoom : {0.2, 0.37, 1.0}) {
            SCOPED_TRACE(zoom);
            const QSize size(qRound(drawn.width() * zoom), qRound(drawn.height() * zoom));
            const QImage before = colourSmoothed.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage now = Shown(planes, 2, zoom);
            ASSERT_EQ(now.size(), before.size());
            const TApart apart = Apart(now, before);
            EXPECT_LE(apart.most, 2);
            EXPECT_LE(apart.beyondOne, now.width() * now.height() / 10000);
        }
    }
}

// Anything in colour keeps the page in 32 bits, its colour shown: a rectangle in the PCL's red, the
// signature area's red outline, the fill data in blue. A dot shows the colour when that channel
// stands well above the other two.
TEST(ViewerScreenPage, ColourStaysOnTheColourPage) {
    EnsureGui();
    const QByteArray printed = Esc("E") + Esc("*p300x300Y") + Esc("(s1p12v0s0b4101T") + "Borrower";
    bool (*red)(QRgb) = [](QRgb p) { return qRed(p) - std::max(qGreen(p), qBlue(p)) > 60; };
    bool (*blue)(QRgb) = [](QRgb p) { return qBlue(p) - std::max(qRed(p), qGreen(p)) > 60; };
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
        const TRenderedPage page = DrawScreenPage(c.pcl + "\x0c", true, "LTR");
        // Red is none of the gray-and-blue planes' colours.
        EXPECT_EQ(page.image.format(), c.inColour == red ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
        const QImage shown = Shown(page, 2, 0.37);
        int inColour = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                inColour += c.inColour(shown.pixel(x, y));
        EXPECT_GT(inColour, 20);
    }
}

} // namespace

TEST(ViewerScreenPage, PlanesOnlyBelowHalfTheDrawnSize) {
    // Shown size over drawn size is zoom / 100 times the screen's pixel ratio.
    const struct {
        double zoom, ratio;
        bool planes;
    } cases[] = {
        {37, 1, true},    // 0.37
        {49.9, 1, true},  // 0.499
        {50, 1, false},   // 0.5: Qt scales it
        {37, 2, false},   // 0.74 on a high-DPI screen
        {20, 2, true},    // 0.40
        {100, 1, false},  // the drawn size itself
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColourPageInPlanes(c.zoom, c.ratio), c.planes) << c.zoom << " x " << c.ratio;
}
