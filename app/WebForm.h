#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/MemoryStream.h"
#include "server/ServerAddresses.h"
#include "server/ServerFlows.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class TfrmErrors;

// The server-communication window: the one place through which the program talks to the
// document server and the download servers. It owns the server flows and only shows and asks:
// the pickup-code and pass-phrase panels, the meter and the status line. Closing it while a
// transfer runs cancels that transfer.
class TfrmWeb : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWeb(const TServerAddresses& addresses = TServerAddresses::FromSettings(),
                     QWidget* parent = nullptr);
    ~TfrmWeb() override;

    TServerFlows& Flows() { return *fFlows; }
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void Submit();
    void ShowPassPhrasePanel(const QString& label);
    void ShowProgress(const TTransferProgress& progress);
    void FitHeight();
    // Shows the window modally and runs work once it is up; the window closes when the work is
    // done unless the user closed it first. The result is the window's.
    int RunOnActivation(const std::function<bool()>& work);

    std::unique_ptr<TServerFlows> fFlows;
    TfrmErrors* frmErrors = nullptr;
    TQXRMemoryStream* fResultStream = nullptr;
    std::function<bool()> fActivationWork;
    bool fTransferRunning = false;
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
