#include "pcl/PageRender.h"

#include "pcl/PCLBuffer.h"

QByteArray WithoutPageSizeCommands(QByteArray bytes) {
    bytes.replace("\x1b&l2A", "");
    bytes.replace("\x1b&l3A", "");
    return bytes;
}

TRenderedPage RenderPCLPage(const QByteArray& pageStream, std::uint32_t fillColor, const QByteArray& pageSize) {
    TPCLBuffer buffer;
    buffer.SetFillColor(fillColor);
    buffer.LoadFromString(WithoutPageSizeCommands(pageStream));
    buffer.ParseEntirePCL(true);
    TRenderedPage page;
    page.image = buffer.GetImage(false, 1, pageSize.isEmpty() ? QByteArray("LGL") : pageSize).copy();
    page.warnings = buffer.Warnings();
    return page;
}

struct TPCLFile::TImpl {
    TPCLBuffer buffer;
};

TPCLFile::TPCLFile() : d(std::make_unique<TImpl>()) {}
TPCLFile::~TPCLFile() = default;

void TPCLFile::Load(const QString& fileName) {
    d->buffer.LoadFromFile(fileName);
    d->buffer.ParseEntirePCL(false);
}

int TPCLFile::PageCount() const { return d->buffer.GetPageCount(); }

QByteArray TPCLFile::Page(int n) const {
    TQXRMemoryStream* page = d->buffer.GetPCLPage(n);
    return page ? page->Bytes() : QByteArray();
}

