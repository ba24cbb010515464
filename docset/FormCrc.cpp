#include "docset/FormCrc.h"

#include "docset/DocSet.h"
#include "platform/MemoryStream.h"

#include <zlib.h>

void TFormCrc::Update(const char* data, qint64 length) {
    // zlib's crc32() inverts the register on entry and exit; undoing both leaves the plain
    // table-driven update starting from our own register value.
    while (length > 0) {
        const uInt chunk = uInt(qMin<qint64>(length, 1 << 30));
        fRegister = ~quint32(crc32(~uLong(fRegister) & 0xFFFFFFFFu,
                                   reinterpret_cast<const Bytef*>(data), chunk));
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

void BuildFormCrcStream(const TDocSetForm& form, TQXRMemoryStream& scratch) {
    scratch.Clear();
    const int pages = form.NumberofPages();
    for (int i = 0; i < pages; ++i) {
        const TDocSetPage* page = form.Page(i);
        if (page->fpclData)
            scratch.Write(page->fpclData->Bytes());
        if (i + 1 < pages)
            scratch.Write(QByteArray("\xFE.P", 3));
        if (page->HasAnnotations()) {
            if (std::unique_ptr<TQXRMemoryStream> annotations = page->GetAnnotationsAsPCL())
                scratch.Write(annotations->Bytes());
        }
    }
    for (int i = 0; i < pages; ++i) {
        const TDocSetPage* page = form.Page(i);
        if (page->fpclTemplate)
            scratch.Write(page->fpclTemplate->Bytes());
    }
}

qint32 FormCrc(const TDocSetForm& form) {
    TQXRMemoryStream scratch;
    BuildFormCrcStream(form, scratch);
    return FormCrcOfStream(scratch);
}
