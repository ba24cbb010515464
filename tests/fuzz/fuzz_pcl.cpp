// Scans and draws arbitrary bytes both ways: the viewer's (drawn during the whole-stream scan)
// and page by page. Nothing may crash, hang or write outside the bitmap.
#include "pcl/PCLBuffer.h"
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
    const std::uint32_t fill = size > 0 && (data[0] & 7) == 1 ? 0xFF0000 : 0;
    try {
        TPCLBuffer viewer;
        viewer.SetFillColor(fill);
        viewer.LoadFromString(input);
        viewer.ParseEntirePCL(true);
        const QImage& shown = viewer.GetImage(false, 1, "LTR");
        if (shown.width() > 4200 || shown.height() > 4200)
            std::abort();
    } catch (const EFatalPCLError&) {
    }
    try {
        TPCLBuffer printer;
        printer.SetFillColor(fill);
        printer.LoadFromString(input);
        printer.ParseEntirePCL(false);
        // Without escape sequences everything is text: it comes out as it went in, less the
        // form feeds and NUL bytes.
        if (!input.contains('\x1b')) {
            QByteArray text = input;
            text.replace('\x0c', QByteArray()).replace('\0', QByteArray());
            if (printer.GetPCLCommands().Bytes() != text)
                std::abort();
        }
        for (int page = 1; page <= printer.GetPageCount() && page <= 2; ++page)
            printer.GetImage(page == 1, page, "LGL");
    } catch (const EFatalPCLError&) {
    }
    return 0;
}
