#pragma once

#include <QString>
#include <functional>

// Which of the printer dialog's choices the caller offers (the dialog's `Controls`): the main
// window offers all of them, the page viewer fewer.
struct TPrinterDlgOffer {
    bool additionalCopies = true;
    bool barCodes = true;
    bool duplex = true;
    bool order = true;
    bool formNames = true;
    bool gdi = true;
    bool whatToPrint = true;
};

// What the user may change in the dialog when it is shown.
struct TPrinterDlgEnabling {
    bool printers = true;
    bool whatToPrint = true;
    bool additionalCopies = true;
    bool barCodes = true;
    bool order = true;
    bool formNames = true;
    bool duplex = true;
    bool allOnLegal = true;
    bool gdi = true;
    // Duplex may be changed while GDI mode is off: the caller offers it and the user may.
    bool userCanChangeDuplex = true;
};

using TControlPermission = std::function<bool(const QString& controlName)>;

// The dialog's permissions: each control by "_" + its name, copies, GDI mode and all-on-legal
// by the names the database lists for this dialog ("edAdditionalCopies2", "cbxPrintMode2",
// "cbxPrintAllOnLegal2"). Duplex is off while GDI mode is checked, which never sends duplex
// commands of its own. Set bar codes already on the pages leave the bar-code box enabled.
TPrinterDlgEnabling PrinterDlgEnabling(const TPrinterDlgOffer& offer, bool gdiChecked, bool barcodesOnPages,
                                       const TControlPermission& canModify);
// With the program's permissions.
TPrinterDlgEnabling PrinterDlgEnabling(const TPrinterDlgOffer& offer, bool gdiChecked, bool barcodesOnPages);

// The duplex box as the GDI check box leaves it.
inline bool DuplexEnabled(bool gdiChecked, bool userCanChangeDuplex) { return !gdiChecked && userCanChangeDuplex; }
