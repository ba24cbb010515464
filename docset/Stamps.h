#pragma once

#include <QByteArray>
#include <QString>

class TDocSet;
class TDocSetForm;

// Stamps printed at the foot of a page: the form's name, a footer text and a Code 128 bar code
// naming worksheet, form, borrower and page. Each is PCL appended after the page's own PCL.

QString MakeFormNameStamp(const QString& pageSize, const QString& orientation, const QString& name);
QByteArray MakeFooterStamp(const QString& footer, bool barCodesPrinted, const QString& pageSize,
                           const QString& orientation);
// The bar-code value: worksheet number brought to 7 characters, form name, borrower number and
// page number (page index + 1). Empty when the form prints no bar codes.
QByteArray MakeBarcodeValue(const QString& worksheetNumber, const QString& formName, int borrowerNumber, int pageIndex,
                            bool formHasBarcodes);
// The value for the set's current form (fCurrentForm) and that form's fPageIndex; empty when
// there is no current form.
QByteArray MakeBarcodeValue(const TDocSet& set);
// Makes the printed page's form current with that page index, so the bar code names the page
// really printed, and gives its value. pageIndex is 0-based.
QByteArray MakeBarcodeValueForPage(TDocSet& set, TDocSetForm& form, int pageIndex);
QByteArray MakeBarcodeStamp(const QString& position, const QString& pageSize, const QString& orientation,
                            const QString& symbology, const QByteArray& value);

// The form name as stamped: lower case, with the first letter and every letter after a blank
// upper-cased.
QString TitleCaseFormName(const QString& name);

// Height of the bar code in raster rows (one fifth of an inch at 300 dots per inch).
constexpr int kBarcodeRows = 60;
