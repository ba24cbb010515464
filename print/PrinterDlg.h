#pragma once

#include "print/PrintRun.h"
#include "print/PrinterDlgRules.h"
#include "print/Printers.h"

#include <QDialog>
#include <QIcon>
#include <QStringList>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Choices a run makes for itself (the missing pages of a check print with their bar codes, once,
// one-sided, in printed order): the dialog shows them as the run will print, and they cannot be
// changed there nor become the stored options. Unset ones are the user's.
struct TPrinterDlgFixed {
    std::optional<TWhatToPrint> whatToPrint;
    std::optional<bool> barCodes;
    std::optional<int> additionalCopies;
    std::optional<bool> duplex;
    std::optional<TPrintOrder> order;
    bool IsEmpty() const { return !whatToPrint && !barCodes && !additionalCopies && !duplex && !order; }
};

// "Printer Setup": the printer, what to print, the paper order, copies and the print options of
// the next job. One dialog for the program's life; its choices are the next job's options.
class TfrmPrinterDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrinterDlg(QWidget* parent = nullptr);

    // Which choices the caller offers (copies, bar codes, duplex, order, form names).
    void Controls(bool AdditionalCopies, bool barCodes, bool duplex, bool order, bool formNames);
    void SetOffer(const TPrinterDlgOffer& offer) { fOffer = offer; }
    const TPrinterDlgOffer& Offer() const { return fOffer; }
    void SetBarcodesAlreadyExistOnPage(bool on) { fBarcodesAlreadyExistOnPage = on; }
    // Fixes choices for the runs until it is called with none; then the controls have their
    // choices back as they were before.
    void SetFixed(const TPrinterDlgFixed& fixed);

    // Shows the dialog modally; true when the user confirmed with OK.
    bool Execute();

    TWhatToPrint WhatToPrint() const;
    void SetWhatToPrint(TWhatToPrint what);
    TPrintOrder Order() const;
    void SetOrder(TPrintOrder order);
    bool Duplex() const;
    void SetDuplex(bool on);
    int AdditionalCopies() const;
    void SetAdditionalCopies(int copies);
    // The options dialog's print checks, after it was confirmed.
    void SetChecks(bool barCodes, bool formNames, bool gdi);
    // The stored print options for copies, bar codes, form names, all on legal and duplex.
    void PrimeFromSettings();

    // The printer selected in the list, empty when none is.
    QString GetCurrentPrinterDriverName() const;
    // The next job's options: the dialog's choices with the trays and footers of the options.
    TPrintRunOptions RunOptions() const;
    // Display names as listed, in the list's order.
    const QStringList& AliasPrinterList() const { return fAliasPrinterList; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void FormShow();
    void RefreshPrinterList();
    void btnOKClick();
    void cbxPrintModeGDIClick();
    void ApplyFixed();
    QIcon PrinterIcon(TPrinterPicture picture) const;

    QListWidget* cbxPrinters = nullptr;
    QGroupBox* rgWhatToPrint = nullptr;
    QButtonGroup* fWhatGroup = nullptr;
    QGroupBox* gbOrder = nullptr;
    QRadioButton* rgAsDisplayed = nullptr;
    QRadioButton* rgLegalFirst = nullptr;
    QRadioButton* rgLetterFirst = nullptr;
    QSpinBox* edAdditionalCopies = nullptr;
    QCheckBox* cbxFormNames = nullptr;
    QCheckBox* cbxBarCodes = nullptr;
    QCheckBox* cbxPrintAllOnLegal = nullptr;
    QCheckBox* cbxDuplex = nullptr;
    QCheckBox* cbxPrintModeGDI = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    QStringList fAliasPrinterList;
    QStringList fListedNames; // every queue listed so far: one that has gone stays, unavailable
    QString fChosenPrinter;   // the program's printer: the one confirmed last
    TPrinterDlgOffer fOffer;
    TPrinterDlgFixed fFixed;
    TPrinterDlgFixed fBeforeFixed; // the controls' choices that fFixed took over
    bool fUserCanChangeDuplexSetting = true;
    bool fBarcodesAlreadyExistOnPage = false;
};
