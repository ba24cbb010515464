#include "print/PrinterDlg.h"

#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmPrinterDlg::TfrmPrinterDlg(QWidget* parent) : QDialog(parent) {
    LogLine("PrinterDlg : On Create; Start");
    setObjectName("frmPrinterDlg");
    setWindowTitle("Printer Setup");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    auto* printerBox = new QGroupBox("Printer", this);
    auto* printerLayout = new QVBoxLayout(printerBox);
    cbxPrinters = new QListWidget(printerBox);
    cbxPrinters->setObjectName("cbxPrinters");
    cbxPrinters->setIconSize(QSize(16, 16));
    cbxPrinters->setUniformItemSizes(true);
    cbxPrinters->setMinimumWidth(460);
    cbxPrinters->setFixedHeight(6 * 19 + 2 * cbxPrinters->frameWidth());
    printerLayout->addWidget(cbxPrinters);
    layout->addWidget(printerBox);

    auto* groups = new QHBoxLayout;
    rgWhatToPrint = new QGroupBox("Group", this);
    rgWhatToPrint->setObjectName("rgWhatToPrint");
    fWhatGroup = new QButtonGroup(this);
    auto* whatLayout = new QVBoxLayout(rgWhatToPrint);
    int id = 0;
    for (const char* caption : {"All", "Selected", "Remaining", "Changed"}) {
        auto* button = new QRadioButton(caption, rgWhatToPrint);
        button->setObjectName(QString("rbWhat") + caption);
        fWhatGroup->addButton(button, id++);
        whatLayout->addWidget(button);
    }
    fWhatGroup->button(0)->setChecked(true);
    groups->addWidget(rgWhatToPrint);

    gbOrder = new QGroupBox("Order", this);
    gbOrder->setObjectName("gbOrder");
    auto* orderLayout = new QVBoxLayout(gbOrder);
    rgAsDisplayed = new QRadioButton("As Displayed", gbOrder);
    rgAsDisplayed->setObjectName("rgAsDisplayed");
    rgLegalFirst = new QRadioButton("Legal First, Then Letter", gbOrder);
    rgLegalFirst->setObjectName("rgLegalFirst");
    rgLetterFirst = new QRadioButton("Letter First, Then Legal", gbOrder);
    rgLetterFirst->setObjectName("rgLetterFirst");
    for (QRadioButton* b : {rgAsDisplayed, rgLegalFirst, rgLetterFirst})
        orderLayout->addWidget(b);
    orderLayout->addStretch();
    groups->addWidget(gbOrder, 1);
    layout->addLayout(groups);

    auto* copies = new QHBoxLayout;
    auto* copiesLabel = new QLabel("Additional Copies:", this);
    edAdditionalCopies = new QSpinBox(this);
    edAdditionalCopies->setObjectName("edAdditionalCopies");
    edAdditionalCopies->setRange(0, 3);
    copiesLabel->setBuddy(edAdditionalCopies);
    copies->addWidget(copiesLabel);
    copies->addWidget(edAdditionalCopies);
    copies->addStretch();
    layout->addLayout(copies);

    auto check = [this, layout](QCheckBox*& box, const char* name, const char* caption) {
        box = new QCheckBox(caption, this);
        box->setObjectName(name);
        layout->addWidget(box);
    };
    check(cbxFormNames, "cbxFormNames", "Include Form Name");
    check(cbxBarCodes, "cbxBarCodes", "Include Barcode");
    check(cbxPrintAllOnLegal, "cbxPrintAllOnLegal", "Print ALL Documents on Legal Size");
    check(cbxDuplex, "cbxDuplex", "Duplex (If Supported by Printer)");
    check(cbxPrintModeGDI, "cbxPrintModeGDI", "GDI Driver (Compatibility Mode)");
    connect(cbxPrintModeGDI, &QCheckBox::toggled, this, [this] { cbxPrintModeGDIClick(); });

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    btnCancel->setObjectName("btnCancel");
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog border
    connect(cbxPrinters, &QListWidget::currentRowChanged, this, [this](int row) { btnOK->setEnabled(row >= 0); });

    cbxPrintModeGDI->setChecked(GetPrintType() == 1);
    cbxBarCodes->setChecked(GetBarCode());
    cbxFormNames->setChecked(GetPrintFormNames());
    cbxDuplex->setChecked(DuplexOption());
    rgAsDisplayed->setChecked(true);
    edAdditionalCopies->setValue(std::clamp(GetAdditionalCopies(), 0, 3));
    cbxPrintAllOnLegal->setChecked(GetPrintAllOnLegal() != 0);
    fChosenPrinter = GetUsePrinter();
    LogLine("PrinterDlg : On Create; end");
}

void TfrmPrinterDlg::Controls(bool AdditionalCopies, bool barCodes, bool duplex, bool order, bool formNames) {
    fOffer.additionalCopies = AdditionalCopies;
    fOffer.barCodes = barCodes;
    fOffer.duplex = duplex;
    fOffer.order = order;
    fOffer.formNames = formNames;
}

bool TfrmPrinterDlg::Execute() { return exec() == QDialog::Accepted; }

TWhatToPrint TfrmPrinterDlg::WhatToPrint() const { return TWhatToPrint(std::max(0, fWhatGroup->checkedId())); }
void TfrmPrinterDlg::SetWhatToPrint(TWhatToPrint what) { fWhatGroup->button(int(what))->setChecked(true); }

TPrintOrder TfrmPrinterDlg::Order() const {
    return rgLegalFirst->isChecked()    ? TPrintOrder::LegalFirst
           : rgLetterFirst->isChecked() ? TPrintOrder::LetterFirst
                                        : TPrintOrder::AsDisplayed;
}
void TfrmPrinterDlg::SetOrder(TPrintOrder order) {
    (order == TPrintOrder::LegalFirst    ? rgLegalFirst
     : order == TPrintOrder::LetterFirst ? rgLetterFirst
                                         : rgAsDisplayed)
        ->setChecked(true);
}

bool TfrmPrinterDlg::Duplex() const { return cbxDuplex->isChecked(); }
void TfrmPrinterDlg::SetDuplex(bool on) { cbxDuplex->setChecked(on); }
int TfrmPrinterDlg::AdditionalCopies() const { return edAdditionalCopies->value(); }
void TfrmPrinterDlg::SetAdditionalCopies(int copies) { edAdditionalCopies->setValue(std::clamp(copies, 0, 3)); }

void TfrmPrinterDlg::SetFixed(const TPrinterDlgFixed& fixed) {
    if (fFixed.IsEmpty()) {
        fBeforeFixed.whatToPrint = WhatToPrint();
        fBeforeFixed.barCodes = cbxBarCodes->isChecked();
        fBeforeFixed.additionalCopies = AdditionalCopies();
        fBeforeFixed.duplex = Duplex();
        fBeforeFixed.order = Order();
    }
    fFixed = fixed;
    if (fixed.IsEmpty()) {
        SetWhatToPrint(*fBeforeFixed.whatToPrint);
        cbxBarCodes->setChecked(*fBeforeFixed.barCodes);
        SetAdditionalCopies(*fBeforeFixed.additionalCopies);
        SetDuplex(*fBeforeFixed.duplex);
        SetOrder(*fBeforeFixed.order);
        fBeforeFixed = {};
        return;
    }
    ApplyFixed();
}

void TfrmPrinterDlg::ApplyFixed() {
    if (fFixed.whatToPrint) {
        SetWhatToPrint(*fFixed.whatToPrint);
        rgWhatToPrint->setEnabled(false);
    }
    if (fFixed.barCodes) {
        cbxBarCodes->setChecked(*fFixed.barCodes);
        cbxBarCodes->setEnabled(false);
    }
    if (fFixed.additionalCopies) {
        SetAdditionalCopies(*fFixed.additionalCopies);
        edAdditionalCopies->setEnabled(false);
    }
    if (fFixed.duplex) {
        SetDuplex(*fFixed.duplex);
        cbxDuplex->setEnabled(false);
    }
    if (fFixed.order) {
        SetOrder(*fFixed.order);
        gbOrder->setEnabled(false);
    }
}

void TfrmPrinterDlg::SetChecks(bool barCodes, bool formNames, bool gdi) {
    cbxBarCodes->setChecked(barCodes);
    cbxFormNames->setChecked(formNames);
    cbxPrintModeGDI->setChecked(gdi);
}

void TfrmPrinterDlg::PrimeFromSettings() {
    SetAdditionalCopies(::GetAdditionalCopies());
    cbxBarCodes->setChecked(BarCodeOption());
    cbxFormNames->setChecked(PrintFormNamesOption());
    cbxPrintAllOnLegal->setChecked(GetPrintAllOnLegal() != 0);
    if (!cbxPrintModeGDI->isChecked())
        cbxDuplex->setChecked(DuplexOption());
}

QString TfrmPrinterDlg::GetCurrentPrinterDriverName() const {
    LogLine("PrinterDlg : GetCurrentPrinterDriverName; Begin");
    const QListWidgetItem* item = cbxPrinters->currentItem();
    const QString name = item ? item->data(Qt::UserRole).toString() : QString();
    LogLine("PrinterDlg : GetCurrentPrinterDriverName; End");
    return name;
}

TPrintRunOptions TfrmPrinterDlg::RunOptions() const {
    TPrintRunOptions options = PrintRunOptionsFromSettings();
    options.whatToPrint = WhatToPrint();
    options.order = Order();
    options.additionalCopies = AdditionalCopies();
    options.formNames = cbxFormNames->isChecked();
    options.barCodes = cbxBarCodes->isChecked();
    options.allOnLegal = cbxPrintAllOnLegal->isChecked();
    options.duplex = cbxDuplex->isChecked();
    options.gdi = cbxPrintModeGDI->isChecked();
    options.printerName = GetCurrentPrinterDriverName();
    return options;
}

void TfrmPrinterDlg::showEvent(QShowEvent* event) {
    FormActivate();
    FormShow();
    QDialog::showEvent(event);
}

void TfrmPrinterDlg::RefreshPrinterList() {
    QString error;
    const QList<TPrinterInfo> printers = EnumeratePrinters(&error);
    if (!error.isEmpty())
        LogLine("PrinterDlg : printer list; " + error);
    // The queues now, then the ones listed before that have gone, then the program's printer.
    QStringList names;
    for (const TPrinterInfo& p : printers)
        names << p.name;
    for (const QString& name : fListedNames)
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    if (!fChosenPrinter.isEmpty() && !names.contains(fChosenPrinter, Qt::CaseInsensitive))
        names << fChosenPrinter;
    fListedNames = names;

    const QListWidgetItem* current = cbxPrinters->currentItem();
    QString select = current ? current->data(Qt::UserRole).toString() : QString();
    if (select.isEmpty() || !names.contains(select, Qt::CaseInsensitive))
        select = fChosenPrinter;
    if (select.isEmpty())
        select = DefaultPrinterName();

    cbxPrinters->setEnabled(false); // while it fills
    cbxPrinters->clear();
    fAliasPrinterList.clear();
    int selectRow = names.isEmpty() ? -1 : 0;
    for (const QString& name : names) {
        const QString shown = PrinterDisplayName(name, printers);
        fAliasPrinterList << shown;
        auto* item = new QListWidgetItem(PrinterIcon(PrinterPicture(name, printers)), shown, cbxPrinters);
        item->setData(Qt::UserRole, name);
        item->setToolTip(shown);
        if (name.compare(select, Qt::CaseInsensitive) == 0)
            selectRow = cbxPrinters->count() - 1;
    }
    cbxPrinters->setCurrentRow(selectRow);
    btnOK->setEnabled(selectRow >= 0);
    cbxPrinters->setEnabled(true);
}

void TfrmPrinterDlg::FormActivate() {
    edAdditionalCopies->setValue(std::clamp(GetAdditionalCopies(), 0, 3));
    RefreshPrinterList();
    cbxPrintAllOnLegal->setChecked(GetPrintAllOnLegal() != 0);
    if (!cbxPrintModeGDI->isChecked())
        cbxDuplex->setChecked(DuplexOption());
    const TPrinterDlgEnabling e = PrinterDlgEnabling(fOffer, cbxPrintModeGDI->isChecked(), fBarcodesAlreadyExistOnPage);
    cbxPrinters->setEnabled(e.printers);
    rgWhatToPrint->setEnabled(e.whatToPrint);
    edAdditionalCopies->setEnabled(e.additionalCopies);
    cbxBarCodes->setEnabled(e.barCodes);
    gbOrder->setEnabled(e.order);
    cbxFormNames->setEnabled(e.formNames);
    cbxPrintAllOnLegal->setEnabled(e.allOnLegal);
    cbxPrintModeGDI->setEnabled(e.gdi);
    cbxDuplex->setEnabled(e.duplex);
    fUserCanChangeDuplexSetting = e.userCanChangeDuplex && !fFixed.duplex;
    ApplyFixed();
}

void TfrmPrinterDlg::FormShow() {
    if (fBarcodesAlreadyExistOnPage)
        cbxBarCodes->setChecked(true);
}

void TfrmPrinterDlg::cbxPrintModeGDIClick() {
    cbxDuplex->setEnabled(DuplexEnabled(cbxPrintModeGDI->isChecked(), fUserCanChangeDuplexSetting));
}

void TfrmPrinterDlg::btnOKClick() {
    const QString printer = GetCurrentPrinterDriverName();
    if (printer.isEmpty())
        return;
    fChosenPrinter = printer;
    try {
        SetPrintType(cbxPrintModeGDI->isChecked() ? 1 : 0);
        if (!fFixed.barCodes)
            SetBarCode(cbxBarCodes->isChecked());
        SetPrintFormNames(cbxFormNames->isChecked());
        if (!fFixed.additionalCopies)
            ::SetAdditionalCopies(edAdditionalCopies->value());
        SetPrintAllOnLegal(cbxPrintAllOnLegal->isChecked() ? 1 : 0);
        SetUsePrinter(printer);
    } catch (const std::exception& e) {
        LogLine(QString("PrinterDlg : OK; ") + e.what()); // the choices hold for this run anyway
    }
    accept();
}

QIcon TfrmPrinterDlg::PrinterIcon(TPrinterPicture picture) const {
    // Small drawn printers: a desktop without an icon theme still tells the three apart.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10)); // paper
    p.setBrush(QColor(170, 175, 185));
    p.drawRoundedRect(QRectF(3, 11, 26, 13), 2, 2); // body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 20, 14, 9)); // page out
    if (picture == ppFax) {
        p.setBrush(QColor(40, 40, 40));
        QPainterPath handset;
        handset.addRoundedRect(QRectF(1, 5, 7, 20), 3, 3);
        p.drawPath(handset);
    } else if (picture == ppNetwork) {
        p.setPen(QPen(QColor(0, 110, 200), 2.5));
        p.setBrush(QColor(120, 190, 255));
        p.drawEllipse(QRectF(19, 19, 12, 12));
        p.drawLine(QPointF(25, 19), QPointF(25, 31));
        p.drawLine(QPointF(19, 25), QPointF(31, 25));
    }
    p.end();
    return QIcon(pixmap);
}
