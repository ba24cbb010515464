// Splits arbitrary bytes into pages and draws the first two the viewer's way, on the raster
// device with the pages before them. Nothing may crash, hang or write outside the bitmap.
#include "pcl/PCLBuffer.h"
#include "pcl/PageRender.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartHeadlessDrawing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first byte picks a colour page now and then; most runs draw black and white.
    const bool colour = size > 0 && (data[0] & 7) == 1;
    TPCLBuffer printer;
    printer.LoadFromString(input);
    printer.ParseEntirePCL();
    // Without escape sequences everything is text: it comes out as it went in, less the
    // form feeds and NUL bytes.
    if (!input.contains('\x1b')) {
        QByteArray text = input;
        text.replace('\x0c', QByteArray()).replace('\0', QByteArray());
        if (printer.GetPCLCommands().Bytes() != text)
            std::abort();
    }
    QList<QByteArray> before;
    for (int page = 1; page <= printer.GetPageCount() && page <= 2; ++page) {
        const QByteArray bytes = printer.GetPCLPage(page)->Bytes();
        const QImage shown = DrawViewerPage(bytes, colour, page == 1 ? "LTR" : "LGL", before).image;
        if (shown.width() > 4200 || shown.height() > 4200)
            std::abort();
        before << bytes;
    }
    return 0;
}
