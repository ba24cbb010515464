#include "app/EmailForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Session.h"
#include "app/WebForm.h"
#include "docset/DocSet.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "server/DocSetRequests.h"
#include "server/EmailLogic.h"

namespace {

constexpr int kDefaultDays = 3;

template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QTableWidgetItem* CheckItem(bool checked) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QTableWidgetItem* TextItem(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(alignment);
    return item;
}

bool Ticked(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked;
}

bool IsDocumentFormatName(const QString& name) {
    return name == QLatin1String("DEFAULT") || name == QLatin1String("HTML") || name == QLatin1String("SMARTDOC");
}

// The remembered list with the address added at its end when it is new.
QStringList WithAddress(QStringList list, const QString& address) {
    if (!address.isEmpty() && !list.contains(address))
        list << address;
    return list;
}

} // namespace

TfrmEmailViaQXR::TfrmEmailViaQXR(TfrmWeb& web, QWidget* parent) : QDialog(parent), fWeb(web) {
    setObjectName(QStringLiteral("frmEmailViaQXR"));
    setWindowTitle(QStringLiteral("Email Documents"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    BuildControls();
}

void TfrmEmailViaQXR::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);

    auto* top = new QHBoxLayout;
    auto* message = new QFormLayout;
    cbxTo = Named(new QComboBox(this), "cbxTo");
    cbxTo->setEditable(true);
    cbxTo->setInsertPolicy(QComboBox::NoInsert);
    cbxTo->setToolTip(QStringLiteral("Enter the email address of the recipient\n(for example jane.doe@example.com)"));
    cbxCC = Named(new QComboBox(this), "cbxCC");
    cbxCC->setEditable(true);
    cbxCC->setInsertPolicy(QComboBox::NoInsert);
    cbxCC->setToolTip(
        QStringLiteral("Optional: Enter the email address of another recipient\n(for example john.roe@example.com)"));
    edSubject = Named(new QLineEdit(this), "edSubject");
    edBody = Named(new QPlainTextEdit(this), "edBody");
    edBody->setFixedHeight(90);
    message->addRow(QStringLiteral("To:"), cbxTo);
    message->addRow(QStringLiteral("CC:"), cbxCC);
    message->addRow(QStringLiteral("Subject:"), edSubject);
    message->addRow(QStringLiteral("Message:"), edBody);
    top->addLayout(message, 1);

    auto* side = new QVBoxLayout;
    auto* security = Named(new QGroupBox(QStringLiteral("Security"), this), "grpSecurity");
    auto* securityLayout = new QGridLayout(security);
    cbxRequirePassword = Named(new QCheckBox(QStringLiteral("Require Password"), security), "cbxRequirePassword");
    edPassword = Named(new QLineEdit(security), "edPassword");
    chkExpires = Named(new QCheckBox(QStringLiteral("Expires in          Days"), security), "chkExpires");
    // The days edit sits in the gap of the check box's caption.
    edDays = Named(new QLineEdit(chkExpires), "edDays");
    edDays->setMaxLength(2);
    edDays->setValidator(new QIntValidator(0, 99, edDays));
    edDays->setFixedWidth(34);
    edDays->setToolTip(QStringLiteral("1 to 60 days (Default = 3)"));
    edDays->setEnabled(false);
    securityLayout->addWidget(cbxRequirePassword, 0, 0, 1, 2);
    securityLayout->addWidget(edPassword, 1, 0, 1, 2);
    securityLayout->addWidget(chkExpires, 2, 0, 1, 2);
    side->addWidget(security);
    auto* options = Named(new QGroupBox(QStringLiteral("Options"), this), "grpOptions");
    auto* optionsLayout = new QVBoxLayout(options);
    cbxEmailReadReceipt = Named(new QCheckBox(QStringLiteral("E-mail Read Receipt"), options), "cbxEmailReadReceipt");
    chkSendCopyToMe = Named(new QCheckBox(QStringLiteral("Send copy to me"), options), "chkSendCopyToMe");
    optionsLayout->addWidget(cbxEmailReadReceipt);
    optionsLayout->addWidget(chkSendCopyToMe);
    side->addWidget(options);
    side->addStretch(1);
    top->addLayout(side);
    layout->addLayout(top);

    pnleSign = Named(new QGroupBox(QStringLiteral("eSign"), this), "pnleSign");
    auto* signLayout = new QHBoxLayout(pnleSign);
    rgSecureLink = Named(new QRadioButton(QStringLiteral("Secure Link"), pnleSign), "rgSecureLink");
    rgeDisclosureDelivery = Named(new QRadioButton(QStringLiteral("eDisclosure Delivery"), pnleSign),
                                  "rgeDisclosureDelivery");
    cbEnableVidovErir = Named(new QCheckBox(QStringLiteral("Enable VidovErir"), pnleSign), "cbEnableVidovErir");
    rgSecureLink->setChecked(true);
    signLayout->addWidget(rgSecureLink);
    signLayout->addWidget(rgeDisclosureDelivery);
    signLayout->addStretch(1);
    signLayout->addWidget(cbEnableVidovErir);
    pnleSign->hide();
    layout->addWidget(pnleSign);

    auto* checks = new QHBoxLayout;
    chkSelectAll = Named(new QCheckBox(QStringLiteral("Select All"), this), "chkSelectAll");
    chkAnnotate = Named(new QCheckBox(QStringLiteral("Annotate"), this), "chkAnnotate");
    chkAnnotate->setToolTip(QStringLiteral(
        "If you wish, you can allow the recipient to annotate\nspecific forms without you providing them your "
        "Quillory\ncredentials.  However, their annotations will not persist\nin future reprocessing of the "
        "documents."));
    checks->addWidget(chkSelectAll);
    checks->addStretch(1);
    checks->addWidget(chkAnnotate);
    layout->addLayout(checks);

    grdEmail = Named(new QTableWidget(0, colCount, this), "grdEmail");
    grdEmail->setHorizontalHeaderLabels({QStringLiteral("Send"), QStringLiteral("Form"), QStringLiteral("Borrower"),
                                         QStringLiteral("Annotate"), QStringLiteral("Name"), QStringLiteral("Format")});
    grdEmail->verticalHeader()->hide();
    grdEmail->verticalHeader()->setDefaultSectionSize(18);
    grdEmail->setSelectionMode(QAbstractItemView::NoSelection);
    grdEmail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdEmail->setColumnHidden(colFormName, true);
    grdEmail->setColumnHidden(colFormat, true);
    grdEmail->horizontalHeader()->setSectionResizeMode(colDescription, QHeaderView::Stretch);
    grdEmail->setColumnWidth(colSend, 44);
    grdEmail->setColumnWidth(colBorrower, 64);
    grdEmail->setColumnWidth(colAnnotate, 64);
    grdEmail->setMinimumHeight(180);
    layout->addWidget(grdEmail, 1);

    auto* buttons = new QDialogButtonBox(this);
    btnSend = Named(buttons->addButton(QStringLiteral("Send"), QDialogButtonBox::AcceptRole), "btnSend");
    btnSend->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);

    connect(btnSend, &QPushButton::clicked, this, [this] { Send(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(chkExpires, &QCheckBox::clicked, this, [this](bool on) {
        edDays->setEnabled(on);
        if (!on)
            edDays->setText(QString::number(kDefaultDays));
    });
    connect(edDays, &QLineEdit::textEdited, this, [this] { DaysEdited(); });
    connect(chkSelectAll, &QCheckBox::clicked, this, [this](bool on) {
        SetColumnForAll(colSend, on);
        Recount();
    });
    connect(chkAnnotate, &QCheckBox::clicked, this, [this](bool on) { SetColumnForAll(colAnnotate, on); });
    connect(grdEmail, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == colSend || item->column() == colAnnotate)
            Recount();
    });
    setFixedSize(640, 560);
}

void TfrmEmailViaQXR::PlaceDaysEdit() {
    QStyleOptionButton option;
    option.initFrom(chkExpires);
    const int textStart = chkExpires->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, chkExpires).left();
    const int gapStart = textStart + chkExpires->fontMetrics().horizontalAdvance(QStringLiteral("Expires in "));
    edDays->setFixedHeight(std::min(edDays->sizeHint().height(), chkExpires->height()));
    edDays->move(gapStart, (chkExpires->height() - edDays->height()) / 2);
}

void TfrmEmailViaQXR::ChooseDisclosureDelivery() { rgeDisclosureDelivery->setChecked(true); }

void TfrmEmailViaQXR::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PlaceDaysEdit();
    Activate();
}

void TfrmEmailViaQXR::Activate() {
    fhasAttachments = false;
    const int days = GetDaysToLive();
    edDays->setText(QString::number(days));
    chkExpires->setChecked(days != kDefaultDays);
    edDays->setEnabled(chkExpires->isChecked());
    cbxRequirePassword->setChecked(GetEmailRequiredPassword());
    cbxEmailReadReceipt->setChecked(GetEmailReadReceipt());
    chkSendCopyToMe->setChecked(GetEmailSendMeCopy());
    cbxTo->clear();
    cbxTo->addItems(GetEmailToAddresses());
    cbxCC->clear();
    cbxCC->addItems(GetEmailCCAddresses());
    cbxCC->setCurrentText(QString());
    cbxTo->setFocus();

    pnleSign->setVisible(fIsESign);
    chkAnnotate->setVisible(!fIsESign);
    cbxTo->setCurrentText(QString());
    grdEmail->setColumnHidden(colAnnotate, fIsESign);

    const QSignalBlocker blocker(grdEmail);
    grdEmail->setRowCount(0);
    {
        const QSignalBlocker selectAll(chkSelectAll);
        const QSignalBlocker annotate(chkAnnotate);
        chkSelectAll->setChecked(false);
        chkAnnotate->setChecked(false);
    }
    if (!fDocSet) {
        edSubject->clear();
        Recount();
        return;
    }
    edSubject->setText(EmailSubject(*fDocSet, fIsESign));
    for (int i = 0; i < fDocSet->fForms.Count(); ++i) {
        TDocSetForm* form = fDocSet->Form(i);
        if (!form || !IsEmailListed(*form))
            continue;
        const int row = grdEmail->rowCount();
        grdEmail->insertRow(row);
        grdEmail->setItem(row, colSend, CheckItem(false));
        grdEmail->setItem(row, colDescription, TextItem(form->fDescription.toUpper()));
        grdEmail->setItem(row, colBorrower, TextItem(QString::number(form->fBorrowerNumber), Qt::AlignCenter));
        if (form->fDataFormat == fmtDEFAULT && !fIsESign)
            grdEmail->setItem(row, colAnnotate, CheckItem(false));
        else
            grdEmail->setItem(row, colAnnotate, TextItem(QString()));
        grdEmail->setItem(row, colFormName, TextItem(form->fName));
        grdEmail->setItem(row, colFormat, TextItem(QString::fromLatin1(FormatNames[form->fDataFormat])));
        if (form->fSelected) {
            // Every form of the same name goes along (the borrower copies of one form).
            for (int j = 0; j < fDocSet->fForms.Count(); ++j)
                if (TDocSetForm* same = fDocSet->Form(j); same && same->fName == form->fName)
                    same->fSelected = true;
            grdEmail->item(row, colSend)->setCheckState(Qt::Checked);
        }
    }
    Recount();
}

void TfrmEmailViaQXR::Recount() {
    fformCountToEmail = 0;
    fDefaultFormCount = 0;
    bool allSend = grdEmail->rowCount() > 0;
    bool allAnnotate = grdEmail->rowCount() > 0;
    for (int row = 0; row < grdEmail->rowCount(); ++row) {
        if (Ticked(grdEmail, row, colSend)) {
            ++fformCountToEmail;
            if (IsDocumentFormatName(grdEmail->item(row, colFormat)->text()))
                ++fDefaultFormCount;
        } else {
            allSend = false;
        }
        if (!Ticked(grdEmail, row, colAnnotate))
            allAnnotate = false;
    }
    const QSignalBlocker selectAll(chkSelectAll);
    const QSignalBlocker annotate(chkAnnotate);
    chkSelectAll->setChecked(allSend);
    chkAnnotate->setChecked(allAnnotate);
}

void TfrmEmailViaQXR::SetColumnForAll(int column, bool on) {
    const QSignalBlocker blocker(grdEmail);
    for (int row = 0; row < grdEmail->rowCount(); ++row)
        if (QTableWidgetItem* item = grdEmail->item(row, column); item && (item->flags() & Qt::ItemIsUserCheckable))
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TfrmEmailViaQXR::DaysEdited() {
    const int days = edDays->text().toInt();
    if (days < 1 || days > 60) {
        edDays->setText(QString::number(kDefaultDays));
        edDays->selectAll();
    }
}

void TfrmEmailViaQXR::Send() {
    if (!fDocSet)
        return;
    const QString problem = EmailSendProblem(cbxTo->currentText(), fformCountToEmail, fDefaultFormCount,
                                             cbxRequirePassword->isChecked(), edPassword->text());
    if (!problem.isEmpty()) {
        ShowMessageBox(problem, TMessageKind::Information);
        return;
    }
    for (int row = 0; row < grdEmail->rowCount(); ++row) {
        const QString name = grdEmail->item(row, colFormName)->text();
        const int borrower = grdEmail->item(row, colBorrower)->text().toInt();
        for (int i = 0; i < fDocSet->fForms.Count(); ++i) {
            TDocSetForm* form = fDocSet->Form(i);
            if (form && form->fName == name && form->fBorrowerNumber == borrower) {
                form->fSelected = Ticked(grdEmail, row, colSend);
                form->fCanAnnotate = Ticked(grdEmail, row, colAnnotate);
                break;
            }
        }
    }
    TServerFlows& flows = fWeb.Flows();
    flows.fSilentCheck = true;
    TEmailMessage m;
    m.aEmailTo = cbxTo->currentText();
    m.aEmailCC = cbxCC->currentText();
    m.aSubject = edSubject->text();
    m.aBody = edBody->toPlainText().split(u'\n');
    if (edBody->toPlainText().isEmpty())
        m.aBody.clear();
    m.aPassword = edPassword->text(); // sent whether or not a password is required
    m.aVerbosePackageType = fDocSet->VerbosePackageType();
    m.aDaysToLive = EmailDaysToLive(edDays->text().toInt());
    m.aEmailReceipt = cbxEmailReadReceipt->isChecked();
    m.aSendACopyToMe = chkSendCopyToMe->isChecked();
    m.aSecureLink = rgSecureLink->isChecked();
    m.aEnableVidovErir = cbEnableVidovErir->isChecked();
    const QByteArray request = fIsESign ? GetEmaileSignXMLRequest(*fDocSet, m, flows.Addresses().dtd)
                                        : GetEmailXMLRequest(*fDocSet, m, flows.Addresses().dtd);
    btnSend->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int verdict = 0;
    const bool ran = fWeb.Session().RunFlow([&] { verdict = flows.PostEmail(request); });
    fDocSet->fUploadStatus = verdict;
    QApplication::restoreOverrideCursor();
    btnSend->setEnabled(true);
    if (!ran) {
        ShowMessageBox(QStringLiteral("Another transfer to the server is running; nothing was emailed."));
        return;
    }
    const QString what = QStringLiteral("%1 of worksheet %2 to %3: ")
                             .arg(fIsESign ? QStringLiteral("Email : eSign invitation")
                                           : QStringLiteral("Email : forms"),
                                  fDocSet->fworksheetNumber, m.aEmailTo);
    if (fDocSet->fUploadStatus == 1) {
        LogLine(what + QStringLiteral("sent"));
        ShowMessageBox(QStringLiteral("The documents were successfully emailed."));
    } else {
        LogLine(what + QStringLiteral("not sent: ") + flows.QXRServerMsg().trimmed().replace(u'\n', u' '));
        ShowMessageBox(flows.QXRServerMsg());
    }
    accept();
    RememberChoices();
}

void TfrmEmailViaQXR::RememberChoices() {
    SetEmailToAddresses(WithAddress(GetEmailToAddresses(), cbxTo->currentText().trimmed()));
    SetEmailCCAddresses(WithAddress(GetEmailCCAddresses(), cbxCC->currentText().trimmed()));
    SetDaysToLive(edDays->text().toInt() < 1 || edDays->text().toInt() > 60 ? kDefaultDays : edDays->text().toInt());
    SetEmailRequiredPassword(cbxRequirePassword->isChecked());
    SetEmailReadReceipt(cbxEmailReadReceipt->isChecked());
    SetEmailSendMeCopy(chkSendCopyToMe->isChecked());
}
