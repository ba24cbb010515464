#include "pcl/PageRender.h"

#include "pcl/PCLBuffer.h"
#include "pcl/RasterDevice.h"

#include <QList>

#include <cstdint>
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

// A 32-bit page in which every dot is a gray (red, green and blue alike) in 8-bit gray, each dot its
// level; a null picture as soon as a dot has colour, which on a colour page comes early.
QImage GrayIfColourless(const QImage& page) {
    if (page.format() != QImage::Format_RGB32)
        return {};
    QImage gray(page.size(), QImage::Format_Grayscale8);
    const int width = page.width();
    for (int y = 0; y < page.height(); ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(page.constScanLine(y));
        uchar* out = gray.scanLine(y);
        std::uint32_t apart = 0;
        for (int x = 0; x < width; ++x) {
            apart |= (in[x] ^ (in[x] >> 8)) & 0xFFFF;
            out[x] = uchar(in[x]);
        }
        if (apart != 0)
            return {};
    }
    return gray;
}

} // namespace

TRenderedPage DrawViewerPage(const QByteArray& pageStream, bool colour, const QByteArray& pageSize,
                             const QList<QByteArray>& earlierPages) {
    return DrawPCLPage(pageStream, ViewerOptions(colour, pageSize), earlierPages);
}

TRenderedPage DrawScreenPage(const QByteArray& pageStream, bool colour, const QByteArray& pageSize,
                             const QList<QByteArray>& earlierPages) {
    TRasterOptions options = ViewerOptions(colour, pageSize);
    options.grayPicture = true;
    TRenderedPage page = DrawPCLPage(pageStream, options, earlierPages);
    // Most pages carry no colour: smoothing and scaling one gray level a dot costs a fraction of
    // three channels, and gives the same levels.
    if (QImage gray = GrayIfColourless(page.image); !gray.isNull())
        page.image = std::move(gray);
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
