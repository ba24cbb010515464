/*
 * Runs a session's server flows in a fixed-size modal window and shows what they report. The
 * constructor makes RunModal the session's way of running flows and fills the flows' view with
 * handlers for the title, status line, meter, error report, busy cursor, prompts and program end.
 * RunModal and Submit start a flow on fFlowThread and set fTransferRunning; the completion
 * callback clears it and then ends the dialog or updates the panels. While the flag is set, done
 * turns any close or Cancel into a cancel request instead of closing. Every change to panel
 * visibility or fBaseHeight is followed by FitHeight, which sets the window's fixed size.
 */
#include "app/WebForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ErrorsWindow.h"
#include "app/Session.h"

namespace {

constexpr int kWindowWidth = 430;
constexpr int kStatusHeight = 22;

// Returns the widget it was given, so creating, naming and storing a control fit in one
// expression.
template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A small padlock for desktops whose icon theme has none.
QPixmap LockPixmap() {
    // Qt arc angles are in sixteenths of a degree, so 180 * 16 draws the upper half of the 10x12
    // ellipse as the shackle; the two short lines run its ends from y 8 down into the body, which
    // starts at y 9.
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(5, 2, 10, 12), 0, 180 * 16);
    p.drawLine(QPointF(5, 8), QPointF(5, 10));
    p.drawLine(QPointF(15, 8), QPointF(15, 10));
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(222, 180, 60));
    p.drawRoundedRect(QRectF(3, 9, 14, 10), 2, 2);
    p.setBrush(QColor(90, 70, 20));
    p.drawEllipse(QPointF(10, 13.5), 1.5, 1.5);
    return pixmap;
}

} // namespace

TfrmWeb::TfrmWeb(TSession& session, QWidget* parent) : QDialog(parent), fSession(session) {
    setObjectName(QStringLiteral("frmWeb"));
    // A fixed-size dialog without the help button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    BuildControls();

    // From here the session's flows run through this window's RunModal; LeaveSession sets this
    // back to nullptr.
    fSession.SetFlowRun([this](const std::function<void()>& flow) { return RunModal(flow); });
    TServerView& view = Flows().View();
    view.caption = [this](const QString& text) { setWindowTitle(text); };
    view.status = [this](const QString& text) {
        pnlBottom->setText(text);
        pnlBottom->setToolTip(text);
    };
    view.progress = [this](const TTransferProgress& progress) { ShowProgress(progress); };
    // Without an errors window the report is dropped here; show replaces the window's report,
    // otherwise the lines are appended under the new caption.
    view.errorReport = [this](const QString& caption, const QStringList& lines, bool show) {
        if (!frmErrors)
            return;
        if (show) {
            frmErrors->ShowReport(caption, lines, false);
        } else {
            frmErrors->setWindowTitle(caption);
            frmErrors->AddStringList(lines);
        }
    };
    view.keyboardModifiers = [] { return QApplication::queryKeyboardModifiers(); };
    view.inputQuery = [this](const QString& caption, const QString& prompt,
                             const QString& value) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    view.busy = [](bool busy) {
        // One override at a time: the flows announce the start of each file and the end once.
        static bool shown = false;
        // The flag is function-static, so it is shared program-wide; a second busy(true) without
        // busy(false) does not push a second override cursor that a single restore would leave
        // behind.
        if (busy && !shown)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else if (!busy && shown)
            QApplication::restoreOverrideCursor();
        shown = busy;
    };
    // The update installer waits for this program to end.
    view.endProgram = [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); }); };
}

// Safe to run after an explicit LeaveSession, since fLeftSession makes the second call return at
// once.
TfrmWeb::~TfrmWeb() { LeaveSession(); }

void TfrmWeb::LeaveSession() {
    // The window cannot close while a flow runs, so none does here.
    if (fLeftSession)
        return;
    fLeftSession = true;
    // A default TServerView holds no handlers, so nothing in the flows keeps pointing at this
    // window.
    Flows().View() = TServerView();
    fSession.SetFlowRun(nullptr);
}

TServerFlows& TfrmWeb::Flows() { return fSession.Flows(); }

TFlowRun TfrmWeb::FlowRun() {
    return [this](const std::function<void()>& flow) { return fSession.RunFlow(flow); };
}

bool TfrmWeb::RunModal(const std::function<void()>& flow) {
    if (fTransferRunning)
        return false;
    if (!isVisible()) {
        HidePickupPanel();
        FitHeight();
    }
    // error lives in this frame, and the callback writes it by reference; exec below does not
    // return until that callback has called QDialog::done.
    std::exception_ptr error;
    fCancelRequested = false;
    fTransferRunning = true;
    fFlowThread.Start(flow, [this, &error](std::exception_ptr thrown) {
        error = thrown;
        fTransferRunning = false;
        // The base done is called directly; the dialog's result records whether a cancel was asked
        // while the flow ran.
        QDialog::done(fCancelRequested ? Rejected : Accepted);
    });
    // The window's own loop, modal: the other windows take no input until the flow has ended.
    setWindowModality(Qt::ApplicationModal);
    exec();
    // A flow's exception reaches the caller on this thread, after the window's loop has ended.
    if (error)
        std::rethrow_exception(error);
    // True says only that the flow ran to its end; whether it was cancelled stays in
    // fCancelRequested.
    return true;
}

void TfrmWeb::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);

    pnlNetparcels = Named(new QWidget(this), "pnlNetparcels");
    auto* codeRow = new QHBoxLayout(pnlNetparcels);
    codeRow->setContentsMargins(0, 0, 0, 0);
    lblNetparcels = Named(new QLabel(QStringLiteral("Netparcels Code:"), pnlNetparcels), "lblNetparcels");
    edNetparcelsCode = Named(new QLineEdit(pnlNetparcels), "edNetparcelsCode");
    lblNetparcels->setBuddy(edNetparcelsCode);
    btnNetparcelsPost = Named(new QPushButton(QStringLiteral("Submit"), pnlNetparcels), "btnNetparcelsPost");
    btnNetparcelsPost->setEnabled(false);
    // As the default button, Submit is pressed by Enter in either edit, but only while it is
    // enabled.
    btnNetparcelsPost->setDefault(true);
    imgLock = Named(new QLabel(pnlNetparcels), "imgLock");
    // The theme's icon at 20x20 when the theme has one, else the painted padlock.
    imgLock->setPixmap(QIcon::fromTheme(QStringLiteral("security-high")).isNull()
                           ? LockPixmap()
                           : QIcon::fromTheme(QStringLiteral("security-high")).pixmap(20, 20));
    imgLock->setToolTip(QStringLiteral("SSL Secured (128 Bit)"));
    codeRow->addWidget(lblNetparcels);
    codeRow->addWidget(edNetparcelsCode, 1);
    codeRow->addWidget(btnNetparcelsPost);
    codeRow->addWidget(imgLock);
    // Submit stays off for an empty or whitespace-only code, matching the trimmed text that Submit
    // sends.
    connect(edNetparcelsCode, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnNetparcelsPost->setEnabled(!text.trimmed().isEmpty()); });
    connect(btnNetparcelsPost, &QPushButton::clicked, this, [this] { Submit(); });
    layout->addWidget(pnlNetparcels);

    pnlPassword = Named(new QWidget(this), "pnlPassword");
    auto* passLayout = new QVBoxLayout(pnlPassword);
    passLayout->setContentsMargins(0, 0, 0, 0);
    lblAuthentication = Named(new QLabel(pnlPassword), "lblAuthentication");
    lblAuthentication->setTextFormat(Qt::RichText);
    lblAuthentication->setWordWrap(true);
    lblAuthentication->setText(QStringLiteral(
        "<b>Authentication Required!</b><br>Additional information is required to access your documents. Please "
        "enter the information below. If you do not know the information, contact the Quillory user originating "
        "this transaction."));
    // passRow is added after textRow, so the label and edit sit below the explanation and its
    // icon.
    auto* passRow = new QHBoxLayout;
    auto* icon = new QLabel(pnlPassword);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(icon);
    textRow->addWidget(lblAuthentication, 1);
    passLayout->addLayout(textRow);
    lblPassPhrase = Named(new QLabel(QStringLiteral("Password:"), pnlPassword), "lblPassPhrase");
    edPassPhrase = Named(new QLineEdit(pnlPassword), "edPassPhrase");
    lblPassPhrase->setBuddy(edPassPhrase);
    passRow->addWidget(lblPassPhrase);
    passRow->addWidget(edPassPhrase, 1);
    passLayout->addLayout(passRow);
    // Enter in the pass-phrase edit submits through Submit, the default button, once.
    pnlPassword->hide();
    layout->addWidget(pnlPassword);

    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(true);
    ProgressBar->hide();
    layout->addWidget(ProgressBar);

    pnlBottom = Named(new QLabel(this), "pnlBottom");
    pnlBottom->setFrameShape(QFrame::StyledPanel);
    pnlBottom->setFrameShadow(QFrame::Sunken);
    // The label is 20 pixels high, while FitHeight reserves kStatusHeight, 22, for it.
    pnlBottom->setFixedHeight(kStatusHeight - 2);
    pnlBottom->hide();
    layout->addWidget(pnlBottom);
    layout->addStretch(1);
    // With the bar and status hidden and fBaseHeight at kCodeHeight, the first size is 430x78.
    FitHeight();
}

void TfrmWeb::FitHeight() {
    int height = fBaseHeight;
    // isHidden reflects explicit hide and show calls, so the sum is right even before the window
    // is first shown, when isVisible would be false for every child.
    if (!ProgressBar->isHidden())
        height += kMeterHeight;
    if (!pnlBottom->isHidden())
        height += kStatusHeight;
    setFixedSize(kWindowWidth, height);
}

void TfrmWeb::HidePickupPanel() {
    pnlNetparcels->hide();
    pnlPassword->hide();
}

void TfrmWeb::ShowProgress(const TTransferProgress& progress) {
    // Only the first report shows the bar and refits the height; later reports just set the value.
    if (ProgressBar->isHidden()) {
        ProgressBar->show();
        FitHeight();
    }
    // A percent such as 130 shows as 100; a negative percent keeps the bar as it is, unless both
    // byte counts are zero, which resets it to 0.
    if (progress.percent >= 0)
        ProgressBar->setValue(std::clamp(progress.percent, 0, 100));
    else if (progress.bytes == 0 && progress.total == 0)
        ProgressBar->setValue(0);
}

void TfrmWeb::done(int result) {
    // Closing the window is the user's Cancel: the running transfer stops after its block, and
    // the window goes when the flow has ended.
    if (fTransferRunning) {
        // Accepted is ignored while a transfer runs; any other result asks the flows to cancel,
        // and the window stays until the completion callback closes it.
        if (result != Accepted) {
            fCancelRequested = true;
            Flows().CancelTransfer();
        }
        return;
    }
    QDialog::done(result);
}

// --------------------------------------------------------------- pickup

bool TfrmWeb::GetNetparcels(TQXRMemoryStream& aShflet) {
    // fResultStream is set only while this exec runs; Submit does nothing without it.
    fResultStream = &aShflet;
    aShflet.Clear();
    pnlNetparcels->show();
    pnlPassword->hide();
    ProgressBar->hide();
    pnlBottom->hide();
    lblNetparcels->show();
    edNetparcelsCode->show();
    edNetparcelsCode->setEnabled(true);
    edPassPhrase->clear();
    btnNetparcelsPost->setEnabled(!edNetparcelsCode->text().trimmed().isEmpty());
    fBaseHeight = kCodeHeight;
    FitHeight();
    setWindowTitle(QStringLiteral("Netparcels"));
    // Pickup always reports in full, whatever CheckForUpdates last left in fSilentCheck.
    Flows().fSilentCheck = false;
    edNetparcelsCode->setFocus();
    // The loop ends through SubmitDone's accept or reject, or through a close while no transfer
    // runs.
    const bool ok = exec() == Accepted;
    fResultStream = nullptr;
    return ok;
}

void TfrmWeb::Submit() {
    // Submit returns with nothing changed outside GetNetparcels, while a transfer runs, or when
    // the session refuses to begin a flow; a begun flow is ended in the completion callback.
    if (!fResultStream || fTransferRunning || !fSession.BeginFlow())
        return;
    btnNetparcelsPost->setEnabled(false);
    edNetparcelsCode->setEnabled(false);
    ProgressBar->setValue(0);
    fCancelRequested = false;
    fTransferRunning = true;
    // The flow writes result and the callback reads it; the shared pointer keeps it alive past
    // Submit's frame. The code and pass phrase are copied here, so the flow never reads the
    // widgets.
    auto result = std::make_shared<TPickupResult>();
    const QString code = edNetparcelsCode->text().trimmed();
    const QString passPhrase = edPassPhrase->text();
    TQXRMemoryStream* stream = fResultStream;
    const auto flow = [this, result, code, passPhrase, stream] {
        *result = Flows().SubmitNetparcels(code, passPhrase, *stream);
    };
    // The window stays modal and handles its own events while the answer is awaited.
    fFlowThread.Start(flow, [this, result](std::exception_ptr error) {
        fTransferRunning = false;
        // Paired with BeginFlow above, and run even when the flow threw.
        fSession.EndFlow();
        if (error) {
            // Only std::exception types are caught here; their text is decoded as local 8-bit.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                ShowMessageBox(QString::fromLocal8Bit(e.what()), TMessageKind::Error);
            }
        }
        // A cancel request overrides whatever the flow returned.
        SubmitDone(fCancelRequested ? TPickupResult{TPickupResult::TOutcome::Cancelled} : *result);
    });
}

void TfrmWeb::SubmitDone(const TPickupResult& result) {
    lblNetparcels->show();
    edNetparcelsCode->show();
    ProgressBar->hide();
    FitHeight();
    switch (result.outcome) {
    case TPickupResult::TOutcome::Package:
        accept();
        return;
    case TPickupResult::TOutcome::Cancelled:
        reject();
        return;
    case TPickupResult::TOutcome::PassPhraseNeeded:
        // The code field stays disabled, because ShowPassPhrasePanel disables it, while Submit is
        // enabled even for an empty pass phrase.
        btnNetparcelsPost->setEnabled(true);
        ShowPassPhrasePanel(result.passPhraseLabel);
        return;
    default:
        // Any other outcome re-enables the code for another try and leaves the pass-phrase panel
        // as it was.
        edNetparcelsCode->setEnabled(true);
        btnNetparcelsPost->setEnabled(!edNetparcelsCode->text().trimmed().isEmpty());
        edNetparcelsCode->setFocus();
        return;
    }
}

void TfrmWeb::ShowPassPhrasePanel(const QString& label) {
    pnlPassword->show();
    edPassPhrase->setEnabled(true);
    // A pass phrase the server turned down is typed again, not sent again.
    edPassPhrase->clear();
    fBaseHeight = kPassPhraseHeight;
    FitHeight();
    edNetparcelsCode->setEnabled(false);
    lblPassPhrase->setText(label);
    // At least the documented 98 pixels; a longer question from the server is not cut.
    lblPassPhrase->setMinimumWidth(std::max(98, lblPassPhrase->sizeHint().width()));
    lblPassPhrase->setToolTip(label);
    edPassPhrase->setFocus();
}

// --------------------------------------------------------------- downloads

bool TfrmWeb::GetWebShflet(const QString& aURL, TQXRMemoryStream& aShflet) {
    HidePickupPanel();
    ProgressBar->setValue(0);
    ProgressBar->show();
    pnlBottom->show();
    // The base is 78 - 40 = 38; with the meter's 25 and the status line's 22 the window is 85
    // pixels high.
    fBaseHeight = kCodeHeight - 40;
    FitHeight();
    bool ok = false;
    // Success needs all three: the session ran the flow, the flow reported success, and no cancel
    // was requested.
    const bool ran = fSession.RunFlow([&] { ok = Flows().GetWebShflet(aURL, aShflet); });
    pnlBottom->hide();
    return ran && ok && !fCancelRequested;
}

bool TfrmWeb::CheckForUpdates(bool silent) {
    HidePickupPanel();
    ProgressBar->setValue(0);
    ProgressBar->setVisible(!silent);
    // Cleared so the status left by an earlier run does not show while this one starts.
    pnlBottom->setText(QString());
    pnlBottom->setVisible(!silent);
    fBaseHeight = kCodeHeight - 40;
    FitHeight();
    // The flows read this flag to decide how much a silent check reports.
    Flows().fSilentCheck = silent;
    bool ok = false;
    // A refused or cancelled run leaves ok false, so the result needs no separate check of
    // RunFlow's return.
    fSession.RunFlow([&] { ok = Flows().CheckForUpdates(); });
    // Both are hidden afterwards, whether or not the check was silent.
    pnlBottom->hide();
    ProgressBar->hide();
    return ok;
}
