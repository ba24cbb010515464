/*
 * Builds the log-in dialog and keeps its two edits and its error label in step with the log-in
 * logic object it owns. That object holds the entered account and the server's error text, and
 * does the authentication itself. Before each call into the logic (Ok, DoAuthenticate), the edits
 * are copied into its fEditEmail and fEditPassword fields; afterwards its fields are copied back
 * onto the widgets. DoAuthenticate has to run first with a set: it stores the set that OK needs.
 * The logic reaches the window only through the callback that runs exec(), and done() reports how
 * the dialog ended back to the logic as its own result code.
 */
#include "app/LoginForm.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Session.h"
#include "app/WebForm.h"
#include "platform/DesktopOpen.h"
#include "platform/Prompt.h"

// The logic is built from the server window's flows, its session's account and its flow runner.
// The account it holds at this point reaches the edits through SyncFromLogic at the end of the
// constructor.
TfrmLogin::TfrmLogin(TfrmWeb& web, QWidget* parent)
    : QDialog(parent), fWeb(web), fLogin(web.Flows(), web.Session().Account(), web.FlowRun()) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Please Log In:"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    auto* form = new QFormLayout;
    edUsername = new QLineEdit(this);
    edUsername->setObjectName(QStringLiteral("edUsername"));
    edUsername->setMinimumWidth(240);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Email Address"), edUsername);
    form->addRow(QStringLiteral("Password"), edPassword);
    layout->addLayout(form);

    lblErrors = new QLabel(this);
    lblErrors->setObjectName(QStringLiteral("lblErrors"));
    lblErrors->setWordWrap(true);
    lblErrors->setFixedWidth(240);
    lblErrors->setStyleSheet(QStringLiteral("color: #b00000;"));
    layout->addWidget(lblErrors, 0, Qt::AlignRight);

    lblForgot = new QLabel(this);
    lblForgot->setObjectName(QStringLiteral("lblForgot"));
    lblForgot->setTextFormat(Qt::RichText);
    lblForgot->setText(QStringLiteral("I forgot my Password! Please: <a href=\"reminder\">Email it to me</a>"));
    // The reminder page opens in the desktop's browser.
    connect(lblForgot, &QLabel::linkActivated, this, [this] {
        // An empty return means the desktop opened the reminder address; any other text is the
        // reason it could not, shown as an error.
        const QString failed = OpenWithDesktop(fWeb.Flows().Addresses().passwordReminder);
        if (!failed.isEmpty())
            ShowMessageBox(failed, TMessageKind::Error);
    });
    layout->addWidget(lblForgot);

    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    // With a fixed-size constraint the dialog always takes the layout's size. The error label has
    // a fixed width of 240 and wraps, so a long server reason makes the dialog taller, not wider.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SyncFromLogic();
}

void TfrmLogin::SyncFromLogic() {
    edUsername->setText(fLogin.fEditEmail);
    edPassword->setText(fLogin.fEditPassword);
    lblErrors->setText(fLogin.fErrors);
}

QString TfrmLogin::UserEmail() const { return edUsername->text(); }
QString TfrmLogin::Password() const { return edPassword->text(); }

void TfrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // This runs after SyncFromLogic in DoAuthenticate, so error text the logic held before the
    // window opened is cleared. Only errors from OK presses during this showing appear.
    lblErrors->clear();
    edUsername->setFocus();
}

void TfrmLogin::Ok() {
    // fDocSet is set only by DoAuthenticate, so an OK press before any DoAuthenticate call stops
    // here.
    if (!fDocSet) {
        ShowMessageBox(QStringLiteral("No document set is loaded and therefore authentication can not proceed."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The result is reset to 0 (Rejected) so that a failed attempt leaves nothing that reads as
    // accepted; only accept() below changes it.
    setResult(0);
    fWeb.HidePickupPanel();
    fLogin.fEditEmail = edUsername->text();
    fLogin.fEditPassword = edPassword->text();
    // The button is off while the logic's call runs and is turned on again whatever the outcome.
    btnOk->setEnabled(false);
    const bool ok = fLogin.Ok(*fDocSet);
    btnOk->setEnabled(true);
    QApplication::restoreOverrideCursor();
    // The attempt's error text is shown whether or not it succeeded. On failure the dialog stays
    // open for another try.
    lblErrors->setText(fLogin.fErrors);
    if (ok)
        accept();
}

void TfrmLogin::done(int result) {
    // QDialog::done runs first, so the dialog is closed and its result set before the logic learns
    // the outcome as mrOk or mrCancel.
    QDialog::done(result);
    fLogin.Closed(result == Accepted ? TLogin::mrOk : TLogin::mrCancel);
    // A cancelled dialog forgets the typed account. An accepted one keeps it, so UserEmail() and
    // Password() still return it afterwards.
    if (result != Accepted) {
        edUsername->clear();
        edPassword->clear();
    }
}

int TfrmLogin::DoAuthenticate(TDocSet* set) {
    fDocSet = set;
    // The edits are handed to the logic first, so it can try the current account without showing
    // the window.
    fLogin.fEditEmail = edUsername->text();
    fLogin.fEditPassword = edPassword->text();
    // The lambda is the logic's way to ask the user. It fills the widgets from the logic, runs the
    // dialog modally and maps the dialog's answer to the logic's result codes.
    const int result = fLogin.DoAuthenticate(set, [this] {
        SyncFromLogic();
        return exec() == Accepted ? int(TLogin::mrOk) : int(TLogin::mrCancel);
    });
    return result;
}

void TfrmLogin::ClearAuthentication(TDocSet* set) {
    // The edits are emptied as well, so the next DoAuthenticate hands the logic an empty account
    // from the window.
    fLogin.ClearAuthentication(set);
    edUsername->clear();
    edPassword->clear();
}
