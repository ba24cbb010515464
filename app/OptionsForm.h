#pragma once

#include <functional>

#include <QDialog>
#include <array>

#include "platform/Permissions.h"
#include "server/ServerAddresses.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// "Options": the printing settings, page display, package history, updates, desktop
// integration, scanning values and, in database mode, the multi-user store.
class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    enum TOptionsTab { tabPrinting = 0, tabSystem = 1, tabScanning = 2, tabMultiUser = 3 };

    explicit TfrmOptions(QWidget* parent = nullptr);
    // Runs the update check of "Check for Updates Now" against a catalog address; the main window
    // hands over its server window's. Without one the dialog checks on its own, without a meter.
    using TUpdateCheck = std::function<void(const QString& catalogUrl)>;
    void SetUpdateCheck(TUpdateCheck check) { fUpdateCheck = std::move(check); }

    // Controls from the settings (with the file-type check), and settings from the controls.
    void ReadDocViewINI();
    void SaveDocViewINI();

    static bool UserHasPermission(const QString& Feature);
    static bool UserCanModifyControl(const QString& ControlName);
    QString GetTraySource(const QString& PageSize) const;
    int GetPrinterDialogFrequency() const;
    int GetImageScale() const;
    // True when scanning is possible; otherwise, when asked, the user is told.
    bool ScannerInstalled(bool showMessage) const;
    // Shows the dialog modally on one tab with one control focused; true when confirmed.
    bool DisplayItModal(TOptionsTab TabToDisplay, QWidget* AActiveControl = nullptr);

    // The confirmed print choices the printer dialog takes over.
    int AdditionalCopies() const;
    bool BarCodes() const;
    bool FormNames() const;
    bool GdiMode() const;

    // Applies the chosen server environment to the server addresses.
    void ApplyServerEnvironment();
    TServerKind ChosenServerKind() const;
    // The control a right of the options' permission list enables; nullptr for other rights.
    QWidget* ControlFor(TPermissions right) const;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildPrintingTab();
    QWidget* BuildSystemTab();
    QWidget* BuildScanningTab();
    QWidget* BuildMultiUserTab();
    void FillControls();
    void CheckFileTypes();
    void ApplyPermissions();
    void UpdateFooters();
    void RegisterFileTypes(bool tellUser);
    void CreateShortCut();
    void ChooseHistoryFolder();
    void OptimizeSystemResources();
    void ResetScanDefaults();
    void OpenNetworkSettings();
    void CheckForUpdatesNow();
    void RunOwnUpdateCheck();

    QTabWidget* fTabs = nullptr;
    QWidget* tbsPrinting = nullptr;
    QWidget* tbsSystem = nullptr;
    QWidget* tbsScanning = nullptr;
    QWidget* tbsMultiUser = nullptr;

    // Printing
    QLineEdit* edLetterTray = nullptr;
    QLineEdit* edLegalTray = nullptr;
    QCheckBox* cbxBarCodes = nullptr;
    QCheckBox* cbxFormNames = nullptr;
    QCheckBox* cbxPrintAllOnLegal = nullptr;
    QCheckBox* cbxDuplex = nullptr;
    QCheckBox* cbxPrintMode = nullptr;
    QSpinBox* edAdditionalCopies = nullptr;
    std::array<QLineEdit*, 4> fFooters{}; // edOriginal, edFirstCopy, edSecondCopy, edThirdCopy
    QRadioButton* rbAlways = nullptr;
    QRadioButton* rbFirstPrintOnly = nullptr;
    QRadioButton* rbNever = nullptr;

    // System
    QGroupBox* rgFillColor = nullptr;
    QRadioButton* rbFillBlack = nullptr;
    QRadioButton* rbFillBlue = nullptr;
    QComboBox* cbxImageQuality = nullptr;
    QComboBox* cbxImageScale = nullptr;
    QCheckBox* cbxAntiAliasImage = nullptr;
    QLineEdit* edShfletHistoryDir = nullptr;
    QPushButton* btnShfletHistoryDir = nullptr;
    QLineEdit* edPollInterval = nullptr;
    QLineEdit* edUpdateURL = nullptr;
    QLabel* lblLastChecked = nullptr;
    QPushButton* btnCheckForUpdatesNow = nullptr;
    QLabel* lblRegisterFileTypes = nullptr;
    QPushButton* btnRegisterFileTypes = nullptr;
    QPushButton* btnCreateShortCut = nullptr;
    QPushButton* btnInternetSettings = nullptr;
    QGroupBox* rgServer = nullptr;
    QButtonGroup* fServerGroup = nullptr;
    QLineEdit* edRequestHandler = nullptr;
    QLineEdit* edNetparcels = nullptr;
    QLineEdit* edTrustedCAFile = nullptr;

    // Scanning
    QLabel* lblScanner = nullptr;
    QSpinBox* edScanDPI = nullptr;
    QSpinBox* edScanBright = nullptr;
    QSpinBox* edScanContrast = nullptr;
    QSpinBox* edScanPages = nullptr;
    QComboBox* cbxScanScannerType = nullptr;
    QPushButton* btnScanDefaults = nullptr;

    // Multi-User
    QComboBox* cbxStore = nullptr;
    QLineEdit* edDatabaseIP = nullptr;

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QString fLastChecked;
    TUpdateCheck fUpdateCheck;
};
