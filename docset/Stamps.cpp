#include "docset/Stamps.h"

#include "docset/Code128.h"
#include "docset/DocSet.h"
#include "platform/Ansi.h"

#include <cstdlib>

namespace {

const QByteArray kEsc("\x1b");

bool IsLetter(const QString& pageSize) {
    const QString upper = pageSize.toUpper();
    return upper == "LTR" || upper == "LETTER";
}

// Callers pass either the upper-case tag or the lower-case orientation name; both mean the same.
bool IsLandscape(const QString& orientation) { return orientation.contains("LAND", Qt::CaseInsensitive); }

QByteArray FontSetUp(const char* points) {
    return kEsc + "(10U" + kEsc + "(s1P" + kEsc + "(s" + points + "V" + kEsc + "(s0S" + kEsc + "(s0B" + kEsc + "(s5T";
}

QByteArray SmallFont() { return FontSetUp("6.00"); }
QByteArray NormalFont() { return FontSetUp("10.00"); }

QByteArray Cursor(int x, int y) {
    return kEsc + "*p" + QByteArray::number(x) + "X" + kEsc + "*p" + QByteArray::number(y) + "Y";
}

} // namespace

QString MakeFormNameStamp(const QString& pageSize, const QString& orientation, const QString& name) {
    const int y = IsLandscape(orientation) ? 2345 : IsLetter(pageSize) ? 3095 : 3995;
    return FromAnsi(Cursor(0, y) + SmallFont()) + name + FromAnsi(NormalFont());
}

QByteArray MakeFooterStamp(const QString& footer, bool barCodesPrinted, const QString& pageSize,
                           const QString& orientation) {
    int x;
    int y;
    if (IsLandscape(orientation)) {
        x = IsLetter(pageSize) ? 1650 : 2100;
        y = 2340;
    } else {
        y = IsLetter(pageSize) ? 3095 : 3995;
        const int length = int(footer.size());
        x = barCodesPrinted ? std::abs(1200 - 20 * length) : std::abs(1200 - (20 * length) / 2);
    }
    return NormalFont() + kEsc + "*p" + QByteArray::number(x) + "X" + kEsc + "*p" + QByteArray::number(y) + "Y" +
           ToAnsi(footer);
}

QByteArray MakeBarcodeValue(const QString& worksheetNumber, const QString& formName, int borrowerNumber, int pageIndex,
                            bool formHasBarcodes) {
    if (!formHasBarcodes)
        return QByteArray();
    QString worksheet = worksheetNumber.left(7);
    worksheet = worksheet.rightJustified(7, '0');
    return ToAnsi(worksheet + formName + QString::number(borrowerNumber) + QString::number(pageIndex + 1));
}

QByteArray MakeBarcodeValue(const TDocSet& set) {
    const TDocSetForm* form = set.fCurrentForm;
    if (!form)
        return QByteArray();
    return MakeBarcodeValue(set.fworksheetNumber, form->fName, form->fBorrowerNumber, form->fPageIndex,
                            form->fBarcodes);
}

QByteArray MakeBarcodeValueForPage(TDocSet& set, TDocSetForm& form, int pageIndex) {
    set.fCurrentForm = &form;
    form.fPageIndex = pageIndex;
    return MakeBarcodeValue(set);
}

QByteArray MakeBarcodeStamp(const QString& position, const QString& pageSize, const QString& orientation,
                            const QString& symbology, const QByteArray& value) {
    if (value.isEmpty())
        return QByteArray();

    QString where = position.left(2).leftJustified(2, ' ').toUpper();
    if (!((where[0] == 'B' || where[0] == 'T') && (where[1] == 'L' || where[1] == 'R')))
        where = "TL";

    QString code = symbology.trimmed().section(' ', 0, 0, QString::SectionSkipEmpty);
    if (code != "39" && code != "128")
        code = "128";

    QByteArray pattern;
    if (code == "128")
        pattern = Code128Modules(Code128Symbols(value), 4);

    const int width = int(pattern.size());
    const int bytesPerRow = (width + 7) / 8;
    QByteArray row(bytesPerRow, '\0');
    for (int i = 0; i < width; ++i)
        if (pattern[i] == '1')
            row[i / 8] = char(quint8(row[i / 8]) | (0x80 >> (i % 8)));

    const bool bottom = where[0] == 'B';
    const bool right = where[1] == 'R';
    int x = 0;
    int y = 0;
    if (!IsLandscape(orientation)) {
        if (bottom)
            y = IsLetter(pageSize) ? 3060 : 3960;
        if (right)
            x = 2380 - width;
    } else {
        if (bottom)
            y = 2345;
        if (right)
            x = (pageSize == "LTR" ? 3130 : 4030) - width;
    }

    // The presentation mode goes before the raster starts: once started, printers ignore it, and a
    // landscape page's bars would run along the physical sheet.
    QByteArray out = Cursor(x, y) + kEsc + "*t300R" + kEsc + "*r0F" + kEsc + "*r1A";
    const QByteArray rowCommand = kEsc + "*b" + QByteArray::number(bytesPerRow) + "W";
    for (int r = 0; r < kBarcodeRows; ++r)
        out += rowCommand + row;
    out += kEsc + "*rB";
    return out;
}

QString TitleCaseFormName(const QString& name) {
    QString result = name.toLower();
    for (qsizetype i = 0; i < result.size(); ++i)
        if (i == 0 || result[i - 1] == ' ')
            result[i] = result[i].toUpper();
    return result;
}
