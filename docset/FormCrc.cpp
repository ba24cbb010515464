#include "docset/FormCrc.h"

#include "docset/DocSet.h"
#include "platform/MemoryStream.h"

#include <zlib.h>

void TFormCrc::Update(const char* data, qint64 length) {
    // zlib's crc32() inverts the register on entry and exit; undoing both leaves the plain
    // table-driven update starting from our own register value.
    while (length > 0) {
        const uInt chunk = uInt(qMin<qint64>(length, 1 << 30));
        fRegister = ~quint32(crc32(~uLong(fRegister) & 0xFFFFFFFFu, reinterpret_cast<const Bytef*>(data), chunk));
        data += chunk;
        length -= chunk;
    }
}

qint32 FormCrcOfBytes(const QByteArray& bytes) {
    TFormCrc crc;
    crc.Update(bytes);
    return crc.Value();
}

qint32 FormCrcOfStream(TQXRMemoryStream& stream) {
    TFormCrc crc;
    char block[2048];
    stream.SetPosition(0);
    for (;;) {
        const qint64 got = stream.Read(block, sizeof block);
        if (got <= 0)
            break;
        crc.Update(block, got);
    }
    return crc.Value();
}

namespace {

// Hands the bytes the CRC covers to `take`, piece by piece in their order. A packed page is
// unpacked for its piece only.
template <class Take> void ForEachCoveredPiece(const TDocSetForm& form, Take&& take) {
    const int pages = form.NumberofPages();
    for (int i = 0; i < pages; ++i) {
        const TDocSetPage* page = form.Page(i);
        take(page->Content().data);
        if (i + 1 < pages)
            take(QByteArrayLiteral("\xFE.P"));
        if (page->HasAnnotations()) {
            if (std::unique_ptr<TQXRMemoryStream> annotations = page->GetAnnotationsAsPCL())
                take(annotations->Bytes());
        }
    }
    for (int i = 0; i < pages; ++i) {
        const TDocSetPage* page = form.Page(i);
        if (page->TemplateSize() > 0)
            take(page->Content().templ);
    }
}

} // namespace

void BuildFormCrcStream(const TDocSetForm& form, TQXRMemoryStream& scratch) {
    scratch.Clear();
    ForEachCoveredPiece(form, [&](const QByteArray& bytes) { scratch.Write(bytes); });
}

qint32 FormCrc(const TDocSetForm& form) {
    // The pages' own bytes, without gathering them first.
    TFormCrc crc;
    ForEachCoveredPiece(form, [&](const QByteArray& bytes) { crc.Update(bytes); });
    return crc.Value();
}
