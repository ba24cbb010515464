#include "print/PrinterDlgRules.h"

#include "platform/Permissions.h"

TPrinterDlgEnabling PrinterDlgEnabling(const TPrinterDlgOffer& offer, bool gdiChecked, bool barcodesOnPages,
                                       const TControlPermission& canModify) {
    TPrinterDlgEnabling e;
    e.printers = canModify(QStringLiteral("cbxPrinters"));
    e.whatToPrint = offer.whatToPrint;
    e.additionalCopies = offer.additionalCopies && canModify(QStringLiteral("edAdditionalCopies2"));
    e.barCodes = (offer.barCodes && canModify(QStringLiteral("cbxBarCodes"))) || barcodesOnPages;
    e.order = offer.order && canModify(QStringLiteral("gbOrder"));
    e.formNames = offer.formNames && canModify(QStringLiteral("cbxFormNames"));
    e.allOnLegal = canModify(QStringLiteral("cbxPrintAllOnLegal2"));
    e.gdi = offer.gdi && canModify(QStringLiteral("cbxPrintMode2"));
    e.userCanChangeDuplex = offer.duplex && canModify(QStringLiteral("cbxDuplex"));
    e.duplex = DuplexEnabled(gdiChecked, e.userCanChangeDuplex);
    return e;
}

TPrinterDlgEnabling PrinterDlgEnabling(const TPrinterDlgOffer& offer, bool gdiChecked, bool barcodesOnPages) {
    return PrinterDlgEnabling(offer, gdiChecked, barcodesOnPages,
                              [](const QString& name) { return UserCanModifyControl(name); });
}
