#include "app/OptionsForm.h"

#include "app/OptionsLogic.h"
#include "app/Session.h"
#include "app/WebForm.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Permissions.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/CommandLine.h"
#include "platform/UserFolders.h"
#include "server/ServerAddresses.h"
#include "server/ServerFlows.h"
#include "viewer/PageForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char* const kFooterNames[4] = {"edOriginal", "edFirstCopy", "edSecondCopy", "edThirdCopy"};
constexpr TPermissions kFooterRights[4] = {TPermissions::edOriginal, TPermissions::edFirstCopy,
                                           TPermissions::edSecondCopy, TPermissions::edThirdCopy};
const char* const kFooterCaptions[4] = {"Footer for Original:", "Footer for First Copy:", "Footer for Second Copy:",
                                        "Footer for Third Copy:"};
const char* const kUserStore = "User settings file (~/.config/Quillory/Folioview.conf)";

QString ProgramFile() { return QCoreApplication::applicationFilePath(); }

template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

} // namespace

TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent) {
    LogLine("OptionsFrm : On Create; Start");
    setObjectName("frmOptions");
    setWindowTitle("Options");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    fTabs = new QTabWidget(this);
    fTabs->setObjectName("pgOptions");
    fTabs->addTab(BuildPrintingTab(), "Printing");
    fTabs->addTab(BuildSystemTab(), "System");
    fTabs->addTab(BuildScanningTab(), "Scanning");
    fTabs->addTab(BuildMultiUserTab(), "Multi-User");
    layout->addWidget(fTabs);
    auto* buttons = new QDialogButtonBox(this);
    OKBtn = Named(buttons->addButton("OK", QDialogButtonBox::AcceptRole), "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = Named(buttons->addButton("Cancel", QDialogButtonBox::RejectRole), "CancelBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    LogLine("OptionsFrm : CreateQXRRegistryObj");
    LogLine("OptionsFrm : ReadDocViewINI");
    ReadDocViewINI();
    LogLine("OptionsFrm : On Create; end");
}

QWidget* TfrmOptions::BuildPrintingTab() {
    tbsPrinting = Named(new QWidget, "tbsPrinting");
    auto* grid = new QGridLayout(tbsPrinting);

    auto* trays = new QGroupBox("Paper trays", tbsPrinting);
    auto* trayForm = new QFormLayout(trays);
    edLetterTray = Named(new QLineEdit(trays), "edLetterTray");
    edLegalTray = Named(new QLineEdit(trays), "edLegalTray");
    for (QLineEdit* e : {edLetterTray, edLegalTray}) {
        e->setToolTip("The printer's paper-source command without the escape, for example &l1H");
        e->setMaximumWidth(90);
    }
    trayForm->addRow("Letter Tray:", edLetterTray);
    trayForm->addRow("Legal Tray:", edLegalTray);
    grid->addWidget(trays, 0, 0);

    auto* dialog = new QGroupBox("Show printer dialog", tbsPrinting);
    auto* dialogLayout = new QVBoxLayout(dialog);
    rbAlways = Named(new QRadioButton("Always", dialog), "rbAlways");
    rbFirstPrintOnly = Named(new QRadioButton("First print only", dialog), "rbFirstPrintOnly");
    rbNever = Named(new QRadioButton("Never", dialog), "rbNever");
    for (QRadioButton* b : {rbAlways, rbFirstPrintOnly, rbNever})
        dialogLayout->addWidget(b);
    grid->addWidget(dialog, 0, 1);

    auto* print = new QGroupBox("Print options", tbsPrinting);
    auto* printLayout = new QVBoxLayout(print);
    cbxFormNames = Named(new QCheckBox("Include Form Name", print), "cbxFormNames");
    cbxBarCodes = Named(new QCheckBox("Include Barcode", print), "cbxBarCodes");
    cbxPrintAllOnLegal = Named(new QCheckBox("Print ALL Documents on Legal Size", print), "cbxPrintAllOnLegal");
    cbxDuplex = Named(new QCheckBox("Duplex Forms", print), "cbxDuplex");
    cbxPrintMode = Named(new QCheckBox("GDI Driver (Compatibility Mode)", print), "cbxPrintMode");
    for (QCheckBox* c : {cbxFormNames, cbxBarCodes, cbxPrintAllOnLegal, cbxDuplex, cbxPrintMode})
        printLayout->addWidget(c);
    // Drawn printing sends no duplex commands of its own.
    connect(cbxPrintMode, &QCheckBox::toggled, this,
            [this](bool on) { cbxDuplex->setEnabled(!on && fTabs->isTabEnabled(tabPrinting)); });
    grid->addWidget(print, 1, 0, 1, 2);

    auto* copies = new QGroupBox("Copies", tbsPrinting);
    auto* copiesForm = new QFormLayout(copies);
    edAdditionalCopies = Named(new QSpinBox(copies), "edAdditionalCopies");
    edAdditionalCopies->setRange(0, 99); // OK says what the range is
    edAdditionalCopies->setMaximumWidth(60);
    connect(edAdditionalCopies, &QSpinBox::valueChanged, this, [this] { UpdateFooters(); });
    copiesForm->addRow("Additional Copies:", edAdditionalCopies);
    for (int i = 0; i < 4; ++i) {
        fFooters[size_t(i)] = Named(new QLineEdit(copies), kFooterNames[i]);
        fFooters[size_t(i)]->setMinimumWidth(240);
        copiesForm->addRow(kFooterCaptions[i], fFooters[size_t(i)]);
    }
    grid->addWidget(copies, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return tbsPrinting;
}

QWidget* TfrmOptions::BuildSystemTab() {
    tbsSystem = Named(new QWidget, "tbsSystem");
    tbsSystem->setMouseTracking(true);
    auto* grid = new QGridLayout(tbsSystem);

    auto* display = new QGroupBox("Page display", tbsSystem);
    auto* displayLayout = new QVBoxLayout(display);
    rgFillColor = Named(new QGroupBox("Display Form Fill Color in", display), "rgFillColor");
    auto* fillLayout = new QHBoxLayout(rgFillColor);
    rbFillBlack = Named(new QRadioButton("Black", rgFillColor), "rbFillBlack");
    rbFillBlue = Named(new QRadioButton("Blue", rgFillColor), "rbFillBlue");
    fillLayout->addWidget(rbFillBlack);
    fillLayout->addWidget(rbFillBlue);
    displayLayout->addWidget(rgFillColor);
    auto* imageForm = new QFormLayout;
    cbxImageQuality = Named(new QComboBox(display), "cbxImageQuality");
    cbxImageQuality->addItems({"4 bit", "8 bit", "24 bit", "32 bit"});
    cbxImageScale = Named(new QComboBox(display), "cbxImageScale");
    for (int scale = 30; scale <= 100; scale += 10)
        cbxImageScale->addItem(QString::number(scale));
    imageForm->addRow("Image quality:", cbxImageQuality);
    imageForm->addRow("Image scale:", cbxImageScale);
    displayLayout->addLayout(imageForm);
    cbxAntiAliasImage = Named(new QCheckBox("Anti-alias page images", display), "cbxAntiAliasImage");
    displayLayout->addWidget(cbxAntiAliasImage);
    auto* optimize = Named(new QPushButton("Optimize system resources", display), "btnOptimize");
    optimize->setToolTip("Black fill, image scale 100, 4-bit images and no anti-aliasing: the least memory");
    connect(optimize, &QPushButton::clicked, this, [this] { OptimizeSystemResources(); });
    displayLayout->addWidget(optimize);
    grid->addWidget(display, 0, 0, 2, 1);

    auto* desktop = new QGroupBox("Desktop", tbsSystem);
    auto* desktopLayout = new QGridLayout(desktop);
    lblRegisterFileTypes = Named(new QLabel("Register QXR File Types", desktop), "lblRegisterFileTypes");
    btnRegisterFileTypes = Named(new QPushButton("Register", desktop), "btnRegisterFileTypes");
    btnRegisterFileTypes->setToolTip("Register QXR file types (QRB, SHF, SHZ, DSP)");
    connect(btnRegisterFileTypes, &QPushButton::clicked, this, [this] { RegisterFileTypes(true); });
    desktopLayout->addWidget(lblRegisterFileTypes, 0, 0);
    desktopLayout->addWidget(btnRegisterFileTypes, 0, 1);
    btnCreateShortCut = Named(new QPushButton("Create shortcut on Desktop", desktop), "btnCreateShortCut");
    connect(btnCreateShortCut, &QPushButton::clicked, this, [this] { CreateShortCut(); });
    desktopLayout->addWidget(btnCreateShortCut, 1, 0, 1, 2);
    btnInternetSettings = Named(new QPushButton("Internet Settings...", desktop), "btnInternetSettings");
    connect(btnInternetSettings, &QPushButton::clicked, this, [this] { OpenNetworkSettings(); });
    btnInternetSettings->setVisible(!NetworkSettingsCommand().isEmpty());
    desktopLayout->addWidget(btnInternetSettings, 2, 0, 1, 2);
    grid->addWidget(desktop, 0, 1);

    auto* history = new QGroupBox("Package history folder", tbsSystem);
    auto* historyLayout = new QHBoxLayout(history);
    edShfletHistoryDir = Named(new QLineEdit(history), "edShfletHistoryDir");
    btnShfletHistoryDir = Named(new QPushButton("Browse...", history), "btnShfletHistoryDir");
    connect(btnShfletHistoryDir, &QPushButton::clicked, this, [this] { ChooseHistoryFolder(); });
    historyLayout->addWidget(edShfletHistoryDir, 1);
    historyLayout->addWidget(btnShfletHistoryDir);
    grid->addWidget(history, 1, 1);

    auto* updates = new QGroupBox("Updates", tbsSystem);
    auto* updatesForm = new QFormLayout(updates);
    edPollInterval = Named(new QLineEdit(updates), "edPollInterval");
    edPollInterval->setMaximumWidth(60);
    edUpdateURL = Named(new QLineEdit(updates), "edUpdateURL");
    updatesForm->addRow("Days between update checks:", edPollInterval);
    updatesForm->addRow("Update address:", edUpdateURL);
    lblLastChecked = Named(new QLabel(updates), "lblLastChecked");
    btnCheckForUpdatesNow = Named(new QPushButton("Check for Updates Now", updates), "btnCheckForUpdatesNow");
    connect(btnCheckForUpdatesNow, &QPushButton::clicked, this, [this] { CheckForUpdatesNow(); });
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(lblLastChecked, 1);
    checkRow->addWidget(btnCheckForUpdatesNow);
    updatesForm->addRow(checkRow);
    grid->addWidget(updates, 2, 0, 1, 2);

    auto* server = new QGroupBox("Document server", tbsSystem);
    auto* serverLayout = new QVBoxLayout(server);
    rgServer = Named(new QGroupBox("Process on", server), "rgServer");
    auto* envLayout = new QHBoxLayout(rgServer);
    fServerGroup = new QButtonGroup(this);
    for (TServerKind kind : {TServerKind::Production, TServerKind::Stage, TServerKind::Dev, TServerKind::UserDefined}) {
        const int id = int(kind); // the number the "Server" setting stores
        auto* b = new QRadioButton(kServerEnvironments[id], rgServer);
        b->setObjectName(QString("rbServer%1").arg(id));
        fServerGroup->addButton(b, id);
        envLayout->addWidget(b);
    }
    connect(fServerGroup, &QButtonGroup::idClicked, this, [this] { ApplyServerEnvironment(); });
    rgServer->hide(); // for support staff: shown when the tab is hovered with Ctrl held
    serverLayout->addWidget(rgServer);
    auto* serverForm = new QFormLayout;
    edRequestHandler = Named(new QLineEdit(server), "edRequestHandler");
    edNetparcels = Named(new QLineEdit(server), "edNetparcels");
    serverForm->addRow("Request handler:", edRequestHandler);
    serverForm->addRow("Netparcels address:", edNetparcels);
    edTrustedCAFile = Named(new QLineEdit(server), "edTrustedCAFile");
    edTrustedCAFile->setPlaceholderText("none: the system's authorities only");
    edTrustedCAFile->setToolTip("A certificate authority (PEM file) trusted besides the system's, for a company or "
                                "development document server");
    serverForm->addRow("Trusted authority:", edTrustedCAFile);
    serverLayout->addLayout(serverForm);
    grid->addWidget(server, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    tbsSystem->installEventFilter(this);
    return tbsSystem;
}

QWidget* TfrmOptions::BuildScanningTab() {
    tbsScanning = Named(new QWidget, "tbsScanning");
    auto* layout = new QVBoxLayout(tbsScanning);
    lblScanner = Named(new QLabel(tbsScanning), "lblScanner");
    lblScanner->setWordWrap(true);
    layout->addWidget(lblScanner);
    auto* form = new QFormLayout;
    auto spin = [this](QSpinBox*& box, const char* name, int low, int high) {
        box = Named(new QSpinBox(tbsScanning), name);
        box->setRange(low, high);
        box->setMaximumWidth(90);
    };
    spin(edScanDPI, "edScanDPI", 75, 1200);
    spin(edScanBright, "edScanBright", -1000, 1000);
    spin(edScanContrast, "edScanContrast", -1000, 1000);
    spin(edScanPages, "edScanPages", 1, 9999);
    cbxScanScannerType = Named(new QComboBox(tbsScanning), "cbxScanScannerType");
    cbxScanScannerType->addItems(
        {"Automatic document feeder, legal paper, no scanner dialog", "The scanner's own dialog"});
    form->addRow("Resolution (DPI):", edScanDPI);
    form->addRow("Brightness:", edScanBright);
    form->addRow("Contrast:", edScanContrast);
    form->addRow("Most pages per scan:", edScanPages);
    form->addRow("Scan with:", cbxScanScannerType);
    layout->addLayout(form);
    btnScanDefaults = Named(new QPushButton("Reset to defaults", tbsScanning), "btnScanDefaults");
    connect(btnScanDefaults, &QPushButton::clicked, this, [this] { ResetScanDefaults(); });
    layout->addWidget(btnScanDefaults, 0, Qt::AlignLeft);
    layout->addStretch();
    return tbsScanning;
}

QWidget* TfrmOptions::BuildMultiUserTab() {
    tbsMultiUser = Named(new QWidget, "tbsMultiUser");
    auto* form = new QFormLayout(tbsMultiUser);
    cbxStore = Named(new QComboBox(tbsMultiUser), "cbxStore");
    cbxStore->setEnabled(false); // the start-up decides where settings live
    edDatabaseIP = Named(new QLineEdit(tbsMultiUser), "edDatabaseIP");
    edDatabaseIP->setReadOnly(true);
    form->addRow("Settings kept in:", cbxStore);
    form->addRow("Database IP Address:", edDatabaseIP);
    return tbsMultiUser;
}

bool TfrmOptions::UserHasPermission(const QString& Feature) { return ::UserHasPermission(Feature); }
bool TfrmOptions::UserCanModifyControl(const QString& ControlName) { return ::UserCanModifyControl(ControlName); }

QString TfrmOptions::GetTraySource(const QString& PageSize) const {
    return ::GetTraySource(PageSize, edLetterTray->text(), edLegalTray->text());
}

int TfrmOptions::GetPrinterDialogFrequency() const {
    return PrinterDialogFrequency(rbFirstPrintOnly->isChecked(), rbNever->isChecked());
}

int TfrmOptions::GetImageScale() const { return ImageScaleValue(cbxImageScale->currentText()); }

bool TfrmOptions::ScannerInstalled(bool showMessage) const {
    const bool installed = ::ScannerInstalled([](const QString& p) { return QStandardPaths::findExecutable(p); });
    if (!installed && showMessage)
        ShowMessageBox(kNoScannerMessage, TMessageKind::Information);
    return installed;
}

int TfrmOptions::AdditionalCopies() const { return edAdditionalCopies->value(); }
bool TfrmOptions::BarCodes() const { return cbxBarCodes->isChecked(); }
bool TfrmOptions::FormNames() const { return cbxFormNames->isChecked(); }
bool TfrmOptions::GdiMode() const { return cbxPrintMode->isChecked(); }

bool TfrmOptions::DisplayItModal(TOptionsTab TabToDisplay, QWidget* AActiveControl) {
    fTabs->setCurrentIndex(int(TabToDisplay));
    if (AActiveControl)
        AActiveControl->setFocus();
    return exec() == QDialog::Accepted;
}

void TfrmOptions::ReadDocViewINI() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TQXRRegistry& store = QXRRegistry();
    cbxStore->clear();
    cbxStore->addItem(kUserStore);
    if (store.IsDatabaseMode()) {
        cbxStore->addItem("Database");
        cbxStore->setCurrentIndex(1);
        edDatabaseIP->setText(store.Get_INI_String("Database IP Address", "0.0.0.0"));
        store.FetchDatabaseLists();
    }
    FillControls();
    CheckFileTypes();
    if (store.CanWriteToRegistry())
        SetFolioviewVersion(FOLIO_VERSION);
    ApplyServerEnvironment();
    QApplication::restoreOverrideCursor();
}

void TfrmOptions::FillControls() {
    edLetterTray->setText(GetLetterTray());
    edLegalTray->setText(GetLegalTray());
    cbxBarCodes->setChecked(BarCodeOption());
    cbxFormNames->setChecked(PrintFormNamesOption());
    edAdditionalCopies->setValue(std::max(0, GetAdditionalCopies()));
    const QStringList footers = GetCopyFooters();
    for (int i = 0; i < 4; ++i)
        fFooters[size_t(i)]->setText(footers.value(i));
    const int frequency = GetPrinterDlg();
    (frequency == 1 ? rbFirstPrintOnly : frequency == 2 ? rbNever : rbAlways)->setChecked(true);
    cbxPrintMode->setChecked(GetPrintType() == 1);
    if (ScannerInstalled(false)) {
        edScanDPI->setValue(GetScanDPI());
        edScanBright->setValue(GetScanBright());
        edScanContrast->setValue(GetScanContrast());
        edScanPages->setValue(GetScanPages());
        cbxScanScannerType->setCurrentIndex(std::clamp(GetScanScannerType(), 0, cbxScanScannerType->count() - 1));
    }
    const TServerAddresses defaults = TServerAddresses::Defaults();
    edRequestHandler->setText(GetURLForRequestHandler(defaults.requestHandler));
    edNetparcels->setText(GetNetparcelsWPwd(defaults.netparcels));
    edTrustedCAFile->setText(GetTrustedCAFile());
    if (QAbstractButton* env = fServerGroup->button(int(ServerKindOf(GetServer()))))
        env->setChecked(true);
    cbxPrintAllOnLegal->setChecked(GetPrintAllOnLegal() != 0);
    (GetFormFillColor() != 0 ? rbFillBlue : rbFillBlack)->setChecked(true);
    edShfletHistoryDir->setText(GetShfletHistoryDir());
    cbxImageQuality->setCurrentIndex(std::clamp(GetImageQuality(), 0, cbxImageQuality->count() - 1));
    cbxImageScale->setCurrentIndex(std::clamp(GetImageScale(), 0, cbxImageScale->count() - 1));
    cbxAntiAliasImage->setChecked(GetImageAntiAlias() != 0);
    cbxDuplex->setChecked(GetDuplexForms());
    edUpdateURL->setText(GetURLForCurrentFolioview(defaults.productCatalog));
    edPollInterval->setText(QString::number(GetDaysBetweenUpdateChecks()));
    // Only a check that ran is stored; until one has, the dialog shows today and stores nothing.
    fLastChecked = GetDateLastCheckedForUpdates(QString());
    lblLastChecked->setText("Date Last Checked : " + (QDate::fromString(fLastChecked, "MM/dd/yyyy").isValid()
                                                          ? fLastChecked
                                                          : Now().toString("MM/dd/yyyy")));
}

void TfrmOptions::CheckFileTypes() {
    TQXRRegistry& store = QXRRegistry();
    if (store.Files().associationDirs.dataHome.isEmpty())
        return; // a store without a desktop to register with
    const bool associated = store.AssociationsExist(kFileExtensionList);
    const QString owner = associated ? store.GetProgramPathOfAssociatedExe() : QString();
    if (ShouldRegisterFileTypes(associated, owner, ProgramFile(), GetFolioviewVersion(), FOLIO_VERSION))
        RegisterFileTypes(false);
}

void TfrmOptions::SaveDocViewINI() {
    TQXRRegistry& store = QXRRegistry();
    if (!store.IsDatabaseMode() && !store.CanWriteToRegistry())
        return;
    SetFolioviewVersion(FOLIO_VERSION);
    SetPageScale(TPageForm::Zoom());
    SetLetterTray(edLetterTray->text());
    SetLegalTray(edLegalTray->text());
    SetAdditionalCopies(edAdditionalCopies->value());
    SetOriginalCopy(fFooters[0]->text());
    SetCopy1(fFooters[1]->text());
    SetCopy2(fFooters[2]->text());
    SetCopy3(fFooters[3]->text());
    SetPrintType(cbxPrintMode->isChecked() ? 1 : 0);
    SetBarCode(cbxBarCodes->isChecked());
    SetPrintFormNames(cbxFormNames->isChecked());
    SetDuplexForms(cbxDuplex->isChecked());
    SetPrinterDlg(GetPrinterDialogFrequency());
    SetPrintAllOnLegal(cbxPrintAllOnLegal->isChecked() ? 1 : 0);
    SetServer(int(ChosenServerKind()));
    SetURLForRequestHandler(edRequestHandler->text());
    SetNetparcelsWPwd(edNetparcels->text());
    SetTrustedCAFile(edTrustedCAFile->text().trimmed());
    if (ScannerInstalled(false)) {
        SetScanDPI(edScanDPI->value());
        SetScanBright(edScanBright->value());
        SetScanContrast(edScanContrast->value());
        SetScanPages(edScanPages->value());
        SetScanScannerType(cbxScanScannerType->currentIndex());
    }
    SetFormFillColor(rbFillBlue->isChecked() ? 1 : 0);
    SetImageQuality(cbxImageQuality->currentIndex());
    SetImageScale(cbxImageScale->currentIndex());
    SetImageAntiAlias(cbxAntiAliasImage->isChecked() ? 1 : 0);
    SetDaysBetweenUpdateChecks(edPollInterval->text());
    if (!fLastChecked.isEmpty())
        SetDateLastCheckedForUpdates(fLastChecked);
    SetURLForCurrentFolioview(edUpdateURL->text());
    SetShfletHistoryDir(edShfletHistoryDir->text());
    if (store.IsDatabaseMode())
        store.SaveDatabaseSettings();
}

void TfrmOptions::showEvent(QShowEvent* event) {
    ReadDocViewINI();
    ApplyPermissions();
    QDialog::showEvent(event);
}

void TfrmOptions::ApplyPermissions() {
    const TOptionsEnabling e = OptionsEnabling([](const QString& f) { return ::UserHasPermission(f); });
    fTabs->setTabEnabled(tabPrinting, e.printingTab);
    fTabs->setTabEnabled(tabSystem, e.systemTab);
    const bool databaseMode = QXRRegistry().IsDatabaseMode();
    fTabs->setTabVisible(tabMultiUser, databaseMode);
    for (const TOptionsControl& c : kOptionsPermissionControls)
        if (QWidget* control = ControlFor(c.right))
            control->setEnabled(e.Control(c.right));
    OKBtn->setEnabled(e.ok);
    cbxDuplex->setEnabled(e.printingTab && !cbxPrintMode->isChecked());
    btnShfletHistoryDir->setEnabled(e.Control(TPermissions::edShfletHistoryDir));
    const bool scanner = ScannerInstalled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{edScanDPI, edScanBright, edScanContrast, edScanPages,
                                                      cbxScanScannerType, btnScanDefaults})
        w->setEnabled(scanner);
    lblScanner->setText(scanner ? QString("Scanning through SANE (scanimage).") : QString(kNoScannerMessage));
    edRequestHandler->setEnabled(e.systemTab && ChosenServerKind() == TServerKind::UserDefined);
    UpdateFooters();
}

void TfrmOptions::UpdateFooters() {
    const bool printing = fTabs->isTabEnabled(tabPrinting);
    const std::array<bool, 4> byCopies = FooterFieldsEnabled(edAdditionalCopies->value(), printing);
    for (int i = 0; i < 4; ++i)
        fFooters[size_t(i)]->setEnabled(byCopies[size_t(i)] && ::UserHasPermission(kFooterRights[i]));
}

void TfrmOptions::done(int result) {
    if (result == QDialog::Accepted) {
        const QString error = AdditionalCopiesError(edAdditionalCopies->value());
        if (!error.isEmpty()) {
            ShowMessageBox(error, TMessageKind::Error);
            edAdditionalCopies->setFocus();
            return; // stays open
        }
        SaveDocViewINI();
    } else {
        ReadDocViewINI();
    }
    QDialog::done(result);
}

bool TfrmOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tbsSystem && rgServer->isHidden() &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)) {
        const Qt::KeyboardModifiers keys = event->type() == QEvent::MouseMove
                                               ? static_cast<QMouseEvent*>(event)->modifiers()
                                               : QGuiApplication::queryKeyboardModifiers();
        if (keys.testFlag(Qt::ControlModifier))
            rgServer->show();
    }
    return QDialog::eventFilter(watched, event);
}

TServerKind TfrmOptions::ChosenServerKind() const { return ServerKindOf(fServerGroup->checkedId()); }

QWidget* TfrmOptions::ControlFor(TPermissions right) const {
    switch (right) {
    case TPermissions::btnCreateShortCut:
        return btnCreateShortCut;
    case TPermissions::btnRegisterFileTypes:
        return btnRegisterFileTypes;
    case TPermissions::edLetterTray:
        return edLetterTray;
    case TPermissions::edLegalTray:
        return edLegalTray;
    case TPermissions::cbxBarCodes:
        return cbxBarCodes;
    case TPermissions::cbxFormNames:
        return cbxFormNames;
    case TPermissions::cbxPrintAllOnLegal:
        return cbxPrintAllOnLegal;
    case TPermissions::cbxPrintMode:
        return cbxPrintMode;
    case TPermissions::edAdditionalCopies:
        return edAdditionalCopies;
    case TPermissions::edOriginal:
        return fFooters[0];
    case TPermissions::edFirstCopy:
        return fFooters[1];
    case TPermissions::edSecondCopy:
        return fFooters[2];
    case TPermissions::edThirdCopy:
        return fFooters[3];
    case TPermissions::rgFillColor:
        return rgFillColor;
    case TPermissions::cbxAntiAliasImage:
        return cbxAntiAliasImage;
    case TPermissions::edPollInterval:
        return edPollInterval;
    case TPermissions::edShfletHistoryDir:
        return edShfletHistoryDir;
    case TPermissions::btnCheckForUpdatesNow:
        return btnCheckForUpdatesNow;
    case TPermissions::rbAlways:
        return rbAlways;
    case TPermissions::rbFirstPrintOnly:
        return rbFirstPrintOnly;
    case TPermissions::rbNever:
        return rbNever;
    default:
        return nullptr;
    }
}

void TfrmOptions::ApplyServerEnvironment() {
    const TServerKind kind = ChosenServerKind();
    if (kind != TServerKind::UserDefined)
        edRequestHandler->setText(TServerAddresses::Defaults().requestHandler);
    const QString host = EnvironmentHost(kind, edRequestHandler->text());
    if (!host.isEmpty()) {
        edRequestHandler->setText(WithUrlHostPart(edRequestHandler->text(), host));
        edNetparcels->setText(WithUrlHostPart(edNetparcels->text(), host));
    }
    edRequestHandler->setEnabled(kind == TServerKind::UserDefined && fTabs->isTabEnabled(tabSystem));
}

void TfrmOptions::RegisterFileTypes(bool tellUser) {
    const QString program = ProgramFile();
    if (!QXRRegistry().CreateAssociation(kLinkingKey, kFileExtensionList, program))
        return; // the store has said why
    if (tellUser)
        ShowMessageBox("File extensions for " + QString(kFileExtensionList).split(u',').join(", ") +
                           " have been registered to\nthe following program: " + program,
                       TMessageKind::Information);
    SaveDocViewINI();
}

void TfrmOptions::CreateShortCut() {
    QString error;
    const QString file = CreateDesktopShortcut(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                                               ProgramFile(), error);
    if (file.isEmpty())
        ShowMessageBox("The shortcut could not be created: " + error, TMessageKind::Error);
    else
        ShowMessageBox("Folioview's shortcut is on the desktop: " + file, TMessageKind::Information);
}

void TfrmOptions::ChooseHistoryFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, "Package history folder",
                                                             edShfletHistoryDir->text());
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    edShfletHistoryDir->setText(folder);
    edShfletHistoryDir->setEnabled(QDir(folder).exists() && ::UserHasPermission(TPermissions::edShfletHistoryDir));
}

void TfrmOptions::OptimizeSystemResources() {
    rbFillBlack->setChecked(true);
    cbxImageScale->setCurrentIndex(7);
    cbxImageQuality->setCurrentIndex(0);
    cbxAntiAliasImage->setChecked(false);
}

void TfrmOptions::ResetScanDefaults() {
    edScanBright->setValue(-400);
    edScanContrast->setValue(25);
    cbxScanScannerType->setCurrentIndex(0);
}

void TfrmOptions::CheckForUpdatesNow() {
    if (fUpdateCheck) {
        fUpdateCheck(edUpdateURL->text());
    } else {
        RunOwnUpdateCheck();
    }
    fLastChecked = Now().toString("MM/dd/yyyy");
    lblLastChecked->setText("Date Last Checked : " + fLastChecked);
    SetDateLastCheckedForUpdates(fLastChecked);
}

void TfrmOptions::RunOwnUpdateCheck() {
    // Without the main window's session: one of its own, the transfer behind a server window.
    TSession session;
    session.OpenServer(TServerAddresses::FromSettings());
    TfrmWeb web(session, this);
    TServerFlows& flows = session.Flows();
    flows.fCanInstallUpdates = ::UserHasPermission(TPermissions::AutoUpdates);
    flows.fURLProductUpdate = edUpdateURL->text();
    flows.fProgramFile = ProgramFile();
    flows.fProgramArguments = CommandLine().mid(1);
    flows.fDataFolder = PerUserDataFolder();
    web.CheckForUpdates(false); // the user asked: every answer is shown
}

void TfrmOptions::OpenNetworkSettings() {
    const QStringList command = NetworkSettingsCommand();
    if (command.isEmpty() || !QProcess::startDetached(command.first(), command.mid(1)))
        ShowMessageBox("The desktop's network settings could not be opened.", TMessageKind::Error);
}
