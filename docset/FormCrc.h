#pragma once

#include <QByteArray>
#include <QtGlobal>

class TQXRMemoryStream;
class TDocSetForm;

// The CRC that identifies a form's content in the package history: zlib's reflected CRC-32
// table, but the register starts at 0 and is not inverted at the end, so the values differ
// from zlib's crc32(). History files written by every earlier version hold these values.
class TFormCrc {
public:
    void Update(const char* data, qint64 length);
    void Update(const QByteArray& bytes) { Update(bytes.constData(), bytes.size()); }
    qint32 Value() const { return qint32(fRegister); }

private:
    quint32 fRegister = 0;
};

qint32 FormCrcOfBytes(const QByteArray& bytes);
// Reads the stream from its start in 2048-byte blocks; the position is left at the end.
qint32 FormCrcOfStream(TQXRMemoryStream& stream);

// The bytes a form's CRC covers: each page's PCL, the separator 0xFE "." "P" before every page
// but the first, each page's annotations as PCL (after the separator that follows the page),
// and after all pages every page's template.
void BuildFormCrcStream(const TDocSetForm& form, TQXRMemoryStream& scratch);
qint32 FormCrc(const TDocSetForm& form);
