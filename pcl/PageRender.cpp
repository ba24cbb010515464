#include "pcl/PageRender.h"

#include "pcl/PCLBuffer.h"
#include "pcl/RasterDevice.h"

#include <QList>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <utility>

QByteArray WithoutPageSizeCommands(QByteArray bytes) {
    bytes.replace("\x1b&l2A", "");
    bytes.replace("\x1b&l3A", "");
    return bytes;
}

namespace {

TRasterOptions ViewerOptions(bool colour, const QByteArray& pageSize) {
    TRasterOptions options;
    options.depth = colour ? 8 : 1;
    options.fillColor = 0xFF0000;
    options.forScreen = true;
    options.letter = IsLetterSize(pageSize);
    return options;
}

// A 32-bit page in which red and green are alike in every dot as two 8-bit planes, red and green
// in one and blue in the other; a page of grays alone as the first plane. Nothing as soon as a dot
// has other colours, which on such a page come early.
struct TPlanes {
    QImage redGreen, blue;
};

TPlanes PlanesOf(const QImage& page) {
    if (page.format() != QImage::Format_RGB32)
        return {};
    TPlanes planes{QImage(page.size(), QImage::Format_Grayscale8), QImage(page.size(), QImage::Format_Grayscale8)};
    // A dot's bytes are blue, green, red and the unused one, in this order.
    const int width = page.width();
    std::uint32_t blueApart = 0;
    for (int y = 0; y < page.height(); ++y) {
        const uchar* in = page.constScanLine(y);
        uchar* redGreen = planes.redGreen.scanLine(y);
        uchar* blue = planes.blue.scanLine(y);
        std::uint32_t redApart = 0;
        int x = 0;
#ifdef __SSE2__
        // Sixteen dots at a time, their levels packed to bytes.
        const __m128i level = _mm_set1_epi32(0xFF);
        __m128i redApart16 = _mm_setzero_si128(), blueApart16 = _mm_setzero_si128();
        for (; x + 16 <= width; x += 16) {
            __m128i dots[4], greens[4], blues[4];
            for (int k = 0; k < 4; ++k) {
                dots[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * (x + 4 * k)));
                const __m128i apart = _mm_xor_si128(dots[k], _mm_srli_epi32(dots[k], 8));
                redApart16 = _mm_or_si128(redApart16, _mm_and_si128(apart, _mm_slli_epi32(level, 8)));
                blueApart16 = _mm_or_si128(blueApart16, _mm_and_si128(apart, level));
                greens[k] = _mm_and_si128(_mm_srli_epi32(dots[k], 8), level);
                blues[k] = _mm_and_si128(dots[k], level);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(redGreen + x),
                             _mm_packus_epi16(_mm_packs_epi32(greens[0], greens[1]),
                                              _mm_packs_epi32(greens[2], greens[3])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + x),
                             _mm_packus_epi16(_mm_packs_epi32(blues[0], blues[1]),
                                              _mm_packs_epi32(blues[2], blues[3])));
        }
        redApart = std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi32(redApart16, _mm_setzero_si128())) != 0xFFFF);
        blueApart |= std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi32(blueApart16, _mm_setzero_si128())) != 0xFFFF);
#endif
        for (; x < width; ++x) {
            std::uint32_t dot;
            std::memcpy(&dot, in + 4 * x, 4);
            redApart |= (dot ^ (dot >> 8)) & 0xFF00;
            blueApart |= (dot ^ (dot >> 8)) & 0xFF;
            redGreen[x] = uchar(dot >> 8);
            blue[x] = uchar(dot);
        }
        if (redApart != 0)
            return {};
    }
    if (blueApart == 0)
        planes.blue = QImage();
    return planes;
}

} // namespace

TRenderedPage DrawViewerPage(const QByteArray& pageStream, bool colour, const QByteArray& pageSize,
                             const QList<QByteArray>& earlierPages) {
    return DrawPCLPage(pageStream, ViewerOptions(colour, pageSize), earlierPages);
}

TRenderedPage DrawScreenPage(const QByteArray& pageStream, bool colour, const QByteArray& pageSize,
                             const QList<QByteArray>& earlierPages, bool planes) {
    TRasterOptions options = ViewerOptions(colour, pageSize);
    options.grayPicture = true;
    TRenderedPage page = DrawPCLPage(pageStream, options, earlierPages);
    // Most pages carry no colour but the fill data's blue: smoothing and scaling a plane of 8-bit
    // levels costs a fraction of a 32-bit dot, and gives the same levels.
    // The planes pay only when they are shrunk by the mean; the split itself reads the whole page.
    if (!planes)
        return page;
    if (TPlanes split = PlanesOf(page.image); !split.redGreen.isNull()) {
        page.image = std::move(split.redGreen);
        page.blue = std::move(split.blue);
    }
    return page;
}

bool IsLetterSize(const QByteArray& size) {
    const QByteArray upper = size.toUpper();
    return upper == "LTR" || upper == "LETTER";
}

TPrintedPageSetup PrintedPageSetup(const QByteArray& page, const QByteArray& sizeBefore) {
    TPCLBuffer probe;
    probe.LoadFromString(page);
    probe.ParseEntirePCL();
    TPrintedPageSetup setup;
    setup.size = probe.GetPageSize().isEmpty() ? sizeBefore : probe.GetPageSize();
    setup.duplex = probe.CanDuplexThisForm() == 1;
    return setup;
}

struct TPCLFile::TImpl {
    TPCLBuffer buffer;
};

TPCLFile::TPCLFile() : d(std::make_unique<TImpl>()) {}
TPCLFile::~TPCLFile() = default;

void TPCLFile::Load(const QString& fileName) {
    d->buffer.LoadFromFile(fileName);
    d->buffer.ParseEntirePCL();
}

QList<QByteArray> TPCLFile::PagesBefore(int n) const {
    QList<QByteArray> pages;
    for (int i = 1; i < n && i <= PageCount(); ++i)
        pages << Page(i);
    return pages;
}

int TPCLFile::PageCount() const { return d->buffer.GetPageCount(); }

QByteArray TPCLFile::Page(int n) const {
    TQXRMemoryStream* page = d->buffer.GetPCLPage(n);
    return page ? page->Bytes() : QByteArray();
}
