#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/MemoryStream.h"
#include "server/FlowThread.h"
#include "server/ServerFlows.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class TfrmErrors;
class TSession;

// The server-communication window: the one place through which the program talks to the
// document server and the download servers. The session owns the server flows; this window runs
// them on a worker thread, modal while they run, and only shows and asks: the pickup-code and
// pass-phrase panels, the meter and the status line. Closing it while a transfer runs cancels
// that transfer, and the window goes once the flow has ended.
class TfrmWeb : public QDialog {
    Q_OBJECT
public:
    // Becomes the way the session's flows run.
    explicit TfrmWeb(TSession& session, QWidget* parent = nullptr);
    ~TfrmWeb() override;
    // Hands the session's flows back (the view's handlers point into this window); the main
    // window calls it before its session goes, which is before its child windows do.
    void LeaveSession();

    TSession& Session() { return fSession; }
    TServerFlows& Flows();
    // Runs a flow on the worker with this window up, modal, with its meter; returns when the flow
    // has ended (rethrowing what it threw). False, with nothing run, while a flow runs.
    bool RunModal(const std::function<void()>& flow);
    // How the session runs flows through this window, for the log-in and e-mail logic.
    TFlowRun FlowRun();
    // Where server refusals are listed; none keeps them in the flows only.
    void SetErrorsWindow(TfrmErrors* errors) { frmErrors = errors; }

    // Fetches a package by its pickup code (and pass phrase when the server asks for one) into
    // aShflet; true when the window closed with the package.
    bool GetNetparcels(TQXRMemoryStream& aShflet);
    // Downloads a Sheaflet from an address into aShflet, with the meter.
    bool GetWebShflet(const QString& aURL, TQXRMemoryStream& aShflet);
    // The live update: the catalog, the offer and the download, with the meter. silent keeps
    // "no update" and transfer details to itself.
    bool CheckForUpdates(bool silent);
    // Hides the pickup panels before a document-server request runs behind another window.
    void HidePickupPanel();

    // The client heights of the flows: code panel only, with the pass phrase, and the meter's share.
    static constexpr int kCodeHeight = 78;
    static constexpr int kPassPhraseHeight = 214;
    static constexpr int kMeterHeight = 25;

public slots:
    void done(int result) override;

private:
    void BuildControls();
    void Submit();
    void ShowPassPhrasePanel(const QString& label);
    void ShowProgress(const TTransferProgress& progress);
    void FitHeight();
    void SubmitDone(const TPickupResult& result);

    TSession& fSession;
    bool fLeftSession = false;
    TFlowThread fFlowThread;
    TfrmErrors* frmErrors = nullptr;
    TQXRMemoryStream* fResultStream = nullptr;
    bool fTransferRunning = false;
    bool fCancelRequested = false;
    int fBaseHeight = kCodeHeight;

    QWidget* pnlNetparcels = nullptr;
    QLabel* lblNetparcels = nullptr;
    QLineEdit* edNetparcelsCode = nullptr;
    QPushButton* btnNetparcelsPost = nullptr;
    QLabel* imgLock = nullptr;
    QWidget* pnlPassword = nullptr;
    QLabel* lblAuthentication = nullptr;
    QLabel* lblPassPhrase = nullptr;
    QLineEdit* edPassPhrase = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* pnlBottom = nullptr;
};
