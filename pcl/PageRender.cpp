#include "pcl/PageRender.h"

#include "pcl/PCLBuffer.h"

#include <QList>

QByteArray WithoutPageSizeCommands(QByteArray bytes) {
    bytes.replace("\x1b&l2A", "");
    bytes.replace("\x1b&l3A", "");
    return bytes;
}

TRenderedPage RenderPCLPage(const QByteArray& pageStream, std::uint32_t fillColor, const QByteArray& pageSize,
                            const QList<QByteArray>& earlierPages) {
    TPCLBuffer buffer;
    buffer.SetFillColor(fillColor);
    // Each earlier page ends at a form feed; the pages it makes in the scan are counted, so
    // that drawing starts with the page asked for.
    QByteArray stream;
    int before = 0;
    for (const QByteArray& page : earlierPages) {
        TPCLBuffer probe;
        probe.LoadFromString(WithoutPageSizeCommands(page + '\f'));
        probe.ParseEntirePCL(false);
        before += probe.GetPageCount();
        stream += page;
        stream += '\f';
    }
    stream += pageStream;
    buffer.SetPagesBeforeDrawnPage(before);
    buffer.LoadFromString(WithoutPageSizeCommands(stream));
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

