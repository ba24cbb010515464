#include "pcl/PageRender.h"

#include "pcl/PCLBuffer.h"
#include "pcl/RasterDevice.h"

#include <QList>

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

} // namespace

TRenderedPage DrawViewerPage(const QByteArray& pageStream, bool colour, const QByteArray& pageSize,
                             const QList<QByteArray>& earlierPages) {
    return DrawPCLPage(pageStream, ViewerOptions(colour, pageSize), earlierPages);
}

TRenderedPage DrawScreenPage(const QByteArray& pageStream, bool colour, const QByteArray& pageSize,
                             const QList<QByteArray>& earlierPages) {
    TRasterOptions options = ViewerOptions(colour, pageSize);
    options.grayPicture = true;
    return DrawPCLPage(pageStream, options, earlierPages);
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
