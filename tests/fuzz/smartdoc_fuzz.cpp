// Loads arbitrary bytes as a DIVIR Oda and takes out its view and title, as the viewer and the
// print run do; bytes that are no form become the text page instead.
#include "viewer/SmartDocData.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TQXRMemoryStream stream(bytes);
    TSmartDocData doc;
    if (doc.LoadXMLSmartDoc(stream)) {
        if (doc.GetSmartDocHTML() && !doc.HasHTMLData())
            __builtin_trap(); // a view always writes at least its own element
        doc.GetSmartDocTitle();
        doc.HTMLMimeType();
    }
    if (SmartDocFallbackPage(bytes, size % 2 == 0).isEmpty())
        __builtin_trap();
    doc.LoadHTMLData(stream);
    if (doc.SmartDocHTML.Bytes() != bytes)
        __builtin_trap();
    return 0;
}
