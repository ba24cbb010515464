/*
 * Builds the main window: the document tree, menus, toolbar, status bar and find bar. It passes
 * each command to the session object that owns the open package and its server flows. A command
 * calls the session or a dialog, the tree model is told of any change, and then SetStatusBar and
 * CheckOptionsAvailable bring the panels and action states in line. Actions get object names and
 * are looked up again with Action(name), so those names tie the menus, toolbar, enabling table and
 * tooltips together. Page viewers are kept in fPages until they are destroyed.
 */
#include "app/MainWindow.h"

#include "app/ErrorsWindow.h"
#include "app/FindBar.h"
#include "app/LoginForm.h"
#include "app/WebForm.h"
#include "app/OptionsForm.h"
#include "app/EmailForm.h"
#include "app/MainLogic.h"
#include "app/NodePropertiesForm.h"
#include "app/PlanCodeOrder.h"
#include "app/VerifyDocs.h"
#include "viewer/ScreenFit.h"
#include "docset/History.h"
#include "docset/PackageEnvironment.h"
#include "docset/Sheaflet.h"
#include "docset/StackingOrder.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Errors.h"
#include "platform/AccountStore.h"
#include "platform/Files.h"
#include "platform/DesktopOpen.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Permissions.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "print/PdfExport.h"
#include "print/PrintProgress.h"
#include "print/PrintRun.h"
#include "print/PrinterDlg.h"
#include "server/ServerAddresses.h"
#include "server/ServerFlows.h"
#include "viewer/FormBrowser.h"
#include "viewer/PageForm.h"
#include "viewer/SmartDoc.h"
#include "viewer/ViewerMath.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextBrowser>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QMenu>
#include <QBoxLayout>

// What the PDF export is doing, in the status bar, while the window keeps answering.
class TStatusBarExport : public IExportStatus {
public:
    // Passed to ExportPdf for the length of one export. It writes to the window's own status bar
    // and holds no other state.
    explicit TStatusBarExport(QStatusBar* bar) : fBar(bar) {}
    void ShowStatus(const QString& text, const QString& detail) override {
        fBar->showMessage(text + " " + detail);
        // Pending events are processed so that the status text repaints during an export that runs
        // on this thread. The window keeps handling input meanwhile.
        QCoreApplication::processEvents();
    }
    void CloseStatus() override { fBar->clearMessage(); }

private:
    QStatusBar* fBar;
};

// The tree with the window's drag rules: only a single form node moves, and only onto the
// item of another form node.
class TDocTreeView : public QTreeView {
public:
    explicit TDocTreeView(TfrmMain* owner) : QTreeView(owner), fOwner(owner) {}

protected:
    void startDrag(Qt::DropActions actions) override {
        const auto nodes = fOwner->SelectedNodes();
        // Only a single selected node that the session allows to move starts a drag; anything else
        // leaves the drag unstarted.
        if (nodes.size() != 1 || !fOwner->Session().CanMoveForm(nodes.first()))
            return;
        QTreeView::startDrag(actions);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        const QPoint pos = event->position().toPoint();
        // A drag within 15 pixels of the top or bottom edge scrolls the tree by one step on each
        // move event, so a form can be dragged past the visible rows.
        if (pos.y() < 15)
            verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
        else if (pos.y() > viewport()->height() - 15)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
        // A drag is accepted only when it comes from this tree and is over an item. Empty space
        // and other sources are refused.
        if (indexAt(pos).isValid() && event->source() == this)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Enter opens the selected pages, as a double click does.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
            fOwner->ProcessSelectedNodes(TWhatToDo::ViewIt);
            return;
        }
        // Alt+Up and Alt+Down move forms; where a form can go no further they do nothing, and
        // the selection stays where it is.
        if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && event->modifiers() == Qt::AltModifier)
            return;
        QTreeView::keyPressEvent(event);
    }
    void dropEvent(QDropEvent* event) override {
        // A drop on empty space gives a null target, and nothing moves.
        TTreeNode* target = fOwner->TreeModel()->NodeAt(indexAt(event->position().toPoint()));
        const auto nodes = fOwner->SelectedNodes();
        if (nodes.size() == 1 && target)
            fOwner->MoveFormNode(nodes.first(), target);
        // Ignoring the drop also keeps QTreeView's InternalMove from removing the dragged row on
        // its own.
        event->ignore(); // the window has moved the node itself
    }

private:
    TfrmMain* fOwner;
};

// Without explicit addresses, the window takes the document server's addresses from the settings.
TfrmMain::TfrmMain(QWidget* parent) : TfrmMain(TServerAddresses::FromSettings(), parent) {}

TfrmMain::TfrmMain(const TServerAddresses& server, QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmMain");
    fTreeModel = new TDocTreeModel(this);
    // The model asks the window for every node icon, so icons follow the window's style and share
    // its cache.
    fTreeModel->SetIconProvider([this](int image, const TTreeNode& node) { return NodeIcon(image, node); });
    fTree = new TDocTreeView(this);
    fTree->setObjectName("tvForms");
    fTree->setModel(fTreeModel);
    fTree->setHeaderHidden(true);
    fTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fTree->setDragDropMode(QAbstractItemView::InternalMove);
    fTree->setDragEnabled(true);
    fTree->setAcceptDrops(true);
    // F2, or a click on an already selected item, starts a rename. The model reports it through
    // attachmentRenamed, which reaches OnRename.
    fTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    fTree->setContextMenuPolicy(Qt::CustomContextMenu);
    fTree->setMouseTracking(true);
    // With mouse tracking and this filter, every mouse move over the tree runs
    // CheckOptionsAvailable in eventFilter.
    fTree->viewport()->installEventFilter(this);
    fTree->setFont(QFont("Arial", 10));
    QWidget* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fTree);
    fHelpLine = new QLabel(central);
    fHelpLine->setObjectName("lblHelpLine");
    layout->addWidget(fHelpLine);
    setCentralWidget(central);
    setAcceptDrops(true);

    connect(fTree, &QTreeView::doubleClicked, this,
            [this](const QModelIndex&) { ProcessSelectedNodes(TWhatToDo::ViewIt); });
    // Each change of selection re-reads the page count and the commands' enabled states, because
    // both depend on which nodes are chosen.
    connect(fTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        SetStatusBar();
        CheckOptionsAvailable();
    });
    connect(fTreeModel, &TDocTreeModel::attachmentRenamed, this, &TfrmMain::OnRename);
    connect(fTree, &QTreeView::customContextMenuRequested, this, &TfrmMain::OnNodeMenu);
    connect(fTree, &QTreeView::expanded, this, [this] { AdjustFormHeight(); });
    connect(fTree, &QTreeView::collapsed, this, [this] { AdjustFormHeight(); });

    // The order matters. BuildMenus creates the find bar and the Delete action, BuildStatusBar
    // creates the panels that SetStatusBar indexes, and CreateServerWindows needs frmErrors and
    // frmOptions to exist already.
    BuildMenus();
    BuildStatusBar();
    frmErrors = new TfrmErrors(this);
    frmOptions = new TfrmOptions(this);
    frmPrinterDlg = new TfrmPrinterDlg(this);
    // Both are taller than a small or scaled screen: they scroll there, their buttons in reach.
    FitToScreen(frmOptions);
    FitToScreen(frmPrinterDlg);
    CreateServerWindows(server);
    // Commands that need the set authenticated log in through the log-in window.
    fSession.SetAuthenticate([this] { return Authenticate(); });
    // With the PrinterDlg setting 2 (never), the printer counts as set from the start, so no run
    // asks for the dialog.
    fSession.fPrinterHasBeenSet = GetPrinterDlg() == 2;
    setMinimumSize(590, 180);
    setWindowTitle(QString("Folioview v") + FOLIO_VERSION);
    resize(600, 420);
    SetStatusBar();
    CheckOptionsAvailable();
}

TfrmMain::~TfrmMain() {
    // Viewers are asked to close first; any that refuse or are already waiting for deletion are
    // handled below.
    CloseAnyOpenForms();
    // Viewers still waiting for their deferred deletion go now, while the window is whole.
    fPages.clear();
    for (TPageForm* page : findChildren<TPageForm*>(Qt::FindDirectChildrenOnly)) {
        // Their connections to the window are cut first, so their destroyed handlers do not erase
        // from fPages or call SetStatusBar on a window being torn down.
        disconnect(page, nullptr, this, nullptr);
        delete page;
    }
    DeleteOldHistoryFiles(PerUserDataFolder(), Now());
    // The tree and the find bar let go of the set before the session member, which owns it, is
    // destroyed.
    DestroyTree();
    // The session, a member, goes before the window's children: the server window gives its
    // flows back now.
    if (frmWeb)
        frmWeb->LeaveSession();
}

QTreeView* TfrmMain::Tree() const { return fTree; }

// Finds any QAction below the window by object name, whether it sits in a menu, the toolbar or the
// window itself. It returns null for a name that is not there.
QAction* TfrmMain::Action(const QString& name) const { return findChild<QAction*>(name); }

void TfrmMain::BuildMenus() {
    // Every menu command gets an object name, so Action(name), kCommandActions and
    // CheckTrackingOptions can find it later.
    auto add = [this](QMenu* menu, const QString& name, const QString& caption, auto slot) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    add(file, "actFileOpen", "&Open", [this] { FileOpen(true); })->setShortcut(QKeySequence("Ctrl+O"));
    add(file, "actGetNetparcels", "&Netparcels", [this] {
        GetNetparcels();
    })->setToolTip("Fetch a document set from the server by its Netparcels code");
    file->addSeparator();
    add(file, "mnuFileSave", "&Save", [this] { FileSave(true); })->setShortcut(QKeySequence::Save);
    add(file, "actFileSaveAs", "Save &As", [this] { FileSaveAs(); });
    add(file, "actSaveSelected", "Save Se&lected", [this] { SaveSelected(); });
    add(file, "actAttachDocs", "A&ttach file", [this] { AttachDocs(); });
    file->addSeparator();
    QAction* printAll = add(file, "actPrintAll", "Pr&int All", [this] { PrintAll(); });
    printAll->setToolTip("Print every form");
    printAll->setShortcut(QKeySequence::Print);
    add(file, "actPrintSelected", "&Print Selected", [this] {
        PrintSelected();
    })->setToolTip("Print the selected forms");
    add(file, "actPrintChanged", "Print &Changed", [this] {
        PrintChanged();
    })->setToolTip("Print the forms changed since the package was last printed or saved");
    add(file, "actPrintRemaining", "Print &Remaining", [this] {
        PrintRemaining();
    })->setToolTip("Print from the selected form to the end");
    // Ctrl+S saves the package here, so Printer Setup goes without its old shortcut, and "S" is
    // Save's access letter.
    add(file, "mnuPrintSelectprinter", "Printer Set&up", [this] {
        PrinterSetup();
    })->setToolTip("Choose the printer and the print options");
    file->addSeparator();
    add(file, "actCloseAllPages", "Close All Pa&ges", [this] { CloseAnyOpenForms(); });
    add(file, "actCloseFolioview", "Close &Folioview", [this] {
        CloseAnyOpenForms();
        close();
    });

    // BuildFind runs here so that the Edit menu sits between File and View; the menu bar appends
    // menus in the order they are created.
    BuildFind();
    QMenu* view = menuBar()->addMenu("&View");
    add(view, "actViewSelected", "View &Selected", [this] { ProcessSelectedNodes(TWhatToDo::ViewIt); });
    add(view, "actViewFirst", "View &All", [this] {
        // Next(Root) is the first node below the top node. With an empty tree the command does
        // nothing.
        if (TTreeNode* first = fTreeModel->Next(fTreeModel->Root())) {
            SelectNodes({first});
            ProcessSelectedNodes(TWhatToDo::ViewIt);
        }
    });
    add(view, "actShowDocSetErrors", "Show &errors", [this] { ShowDocSetErrors(); });
    add(view, "actShowErrorReport", "Show Error &Report", [this] { ShowErrorReport(); });

    QMenu* mail = menuBar()->addMenu("&Email");
    add(mail, "actEmail", "Email &All", [this] { EmailAll(); })->setToolTip("Email every form");
    add(mail, "actEmailSelected", "Email &Selected", [this] {
        EmailSelected();
    })->setToolTip("Email the selected forms");
    add(mail, "actEmailChanged", "Email &Changed", [this] {
        EmailChanged();
    })->setToolTip("Email the forms changed since the package was last printed or saved");
    QAction* eSign = add(mail, "actEmaileSign", "Email eS&ign", [this] { EmaileSign(); });
    eSign->setToolTip("Send the documents for electronic signing");
    eSign->setShortcut(QKeySequence("Ctrl+E"));
    QMenu* tools = menuBar()->addMenu("&Tools");
    add(tools, "mnuSystemOptions", "Folioview &Options", [this] {
        SystemOptions();
    })->setToolTip("Printing, display, update and desktop settings");
    add(tools, "mnuAuthenticate", "&Authenticate", [this] {
        AuthenticateAgain();
    })->setToolTip("Log in to the document server.");
    // This second Authenticate action sits on the window, not in any menu, so it can be found and
    // triggered by name. Unlike the Tools entry, it does not clear the current log-in first.
    QAction* auth = new QAction("Authenticate", this);
    auth->setObjectName("actAuthenticate");
    auth->setToolTip("Log in to the document server.");
    connect(auth, &QAction::triggered, this, [this] { Authenticate(); });
    addAction(auth);
    // BuildTrackingMenus creates actViewFormProperties and actMoveFormUp/Down, which the node menu
    // below looks up by name, so it must run first.
    BuildTrackingMenus(view, tools);
    QMenu* help = menuBar()->addMenu("&Help");
    add(help, "actHowTo", "&How to Use Folioview", [this] { ShowHowTo(); })->setShortcut(QKeySequence::HelpContents);
    add(help, "actAbout", "&About Folioview", [this] { ShowAbout(); });

    // Keyboard-only actions.
    QAction* xml = new QAction(this);
    xml->setObjectName("actShowXMLFormlist");
    xml->setShortcut(QKeySequence("Ctrl+Shift+X"));
    connect(xml, &QAction::triggered, this, &TfrmMain::ShowXMLFormlist);
    addAction(xml);
    QAction* all = new QAction(this);
    all->setObjectName("actSelectAllForms");
    all->setShortcut(QKeySequence("Ctrl+A"));
    connect(all, &QAction::triggered, this, [this] {
        QList<TTreeNode*> nodes;
        // Collects every node after the top one in the model's Next order and selects them all.
        // The first node becomes the current one.
        for (TTreeNode* n = fTreeModel->Next(fTreeModel->Root()); n; n = fTreeModel->Next(n))
            nodes << n;
        SelectNodes(nodes);
    });
    addAction(all);

    fNodeMenu = new QMenu(this);
    // The caption's text is switched between Delete and Undelete by CheckOptionsAvailable,
    // according to the first selected node.
    fDeleteAction = fNodeMenu->addAction("&Delete ");
    fDeleteAction->setObjectName("mnuDeleteform");
    connect(fDeleteAction, &QAction::triggered, this, [this] { ProcessSelectedNodes(TWhatToDo::DeleteIt); });
    fNodeMenu->addAction(Action("actViewSelected"));
    fNodeMenu->addAction(Action("actViewFormProperties"));
    fNodeMenu->addAction(Action("actMoveFormUp"));
    fNodeMenu->addAction(Action("actMoveFormDown"));

    QToolBar* bar = addToolBar("Main");
    bar->setObjectName("ToolBar");
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QAction* open = Action("actFileOpen");
    open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    bar->addAction(open);
    QAction* viewSel = Action("actViewSelected");
    viewSel->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    bar->addAction(viewSel);
    QAction* save = Action("mnuFileSave");
    save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    bar->addAction(save);
    // The Print button prints all, or the selection when forms are selected.
    QAction* print = bar->addAction(QIcon::fromTheme("document-print", style()->standardIcon(QStyle::SP_FileIcon)),
                                    "Print");
    print->setObjectName("btnPrint");
    connect(print, &QAction::triggered, this, [this] { PrintButton(); });
    // The Email button e-mails all, or the selection, as the Print button prints.
    QAction* email = bar->addAction(QIcon::fromTheme("mail-send", style()->standardIcon(QStyle::SP_ArrowForward)),
                                    "Email");
    email->setObjectName("btnEmail");
    connect(email, &QAction::triggered, this, [this] { EmailButton(); });
    // The Close button closes the page viewers when any is open, else the window.
    QAction* close = bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), "Close");
    close->setObjectName("btnClose");
    connect(close, &QAction::triggered, this, [this] {
        if (ThereAreOpenPages())
            CloseAnyOpenForms();
        else
            this->close();
    });
}

void TfrmMain::BuildStatusBar() {
    // Panel 0 is 22 pixels wide, which is why StatusBarDoubleClick treats x ≤ 21 as panel 0. Panel
    // 6, the file name, gets stretch factor 1 and takes any spare width.
    const int widths[8] = {22, 22, 80, 100, 100, 100, 140, 110};
    for (int i = 0; i < 8; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("StatusPanel%1").arg(i));
        label->setMinimumWidth(widths[i]);
        // Each panel is watched, for the error hint on hover, for double clicks and for the help
        // line.
        label->installEventFilter(this);
        statusBar()->addWidget(label, i == 6 ? 1 : 0);
        fPanels.push_back(label);
    }
}

QString TfrmMain::StatusPanelText(int index) const { return fPanels.at(size_t(index))->text(); }
QString TfrmMain::StatusPanelHint(int index) const { return fPanels.at(size_t(index))->toolTip(); }

QIcon TfrmMain::NodeIcon(int image, const TTreeNode& node) {
    QStyle* s = style();
    // Attachments get the desktop's icon for the type of their file's name. These icons are not
    // cached, since each file can differ.
    if (image == TreeImage::Attachment) {
        QFileIconProvider provider;
        const TDocSetForm* form = node.info.fForm;
        const QString name = form && form->NumberofPages() > 0 ? form->Page(0)->fstamp->fname : QString();
        const QIcon icon = provider.icon(QFileInfo(FileNamePart(name)));
        // Desktops without an icon theme have none for the file's type.
        return icon.isNull() || icon.availableSizes().isEmpty() ? s->standardIcon(QStyle::SP_FileLinkIcon) : icon;
    }
    // Icons are shared: a package has thousands of nodes and a handful of images.
    const auto key = std::pair{image, node.viewed};
    if (auto cached = fIconCache.find(key); cached != fIconCache.end())
        return cached->second;
    QIcon icon;
    // Image numbers are reduced modulo CanAnnotate, so an image and its offset "can annotate"
    // variant share one base icon.
    switch (image % TreeImage::CanAnnotate) {
    case TreeImage::Root:
        icon = s->standardIcon(QStyle::SP_DirHomeIcon);
        break;
    case TreeImage::Group:
        icon = s->standardIcon(QStyle::SP_DirIcon);
        break;
    case TreeImage::MultiPage:
        icon = s->standardIcon(QStyle::SP_FileDialogDetailedView);
        break;
    case TreeImage::Annotated:
        icon = s->standardIcon(QStyle::SP_FileDialogInfoView);
        break;
    default:
        icon = s->standardIcon(QStyle::SP_FileIcon);
        break;
    }
    if (node.viewed) {
        // The "viewed" state: a small mark in the icon's corner.
        QPixmap pixmap = icon.pixmap(16, 16);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 150, 0));
        // A 6-pixel green dot at (10, 10) fills the bottom-right corner of the 16×16 pixmap.
        painter.drawEllipse(QRectF(10, 10, 6, 6));
        painter.end();
        icon = QIcon(pixmap);
    }
    fIconCache.emplace(key, icon);
    return icon;
}

void TfrmMain::DestroyTree(bool CreateNewShflet) {
    // The find bar is detached before the model and the session drop the set, as the find bar
    // requires.
    fFindBar->SetDocSet(nullptr);
    fTreeModel->Build(nullptr);
    // The session gets either a fresh empty Sheaflet or no set at all. In both cases fTreeIsLoaded
    // is false, so the panels treat the window as empty.
    fSession.Replace(CreateNewShflet ? std::make_unique<TSheaflet>() : nullptr);
    fTreeIsLoaded = false;
    fMaxDescriptionLength = 0;
    // The find bar is given the new set, which is the empty Sheaflet or null.
    fFindBar->SetDocSet(DocSet());
}

void TfrmMain::LoadTree(TLoadedPackage package) {
    fTreeIsLoaded = false;
    // The same order as in DestroyTree: the find bar and the model let go of the old set before
    // the session replaces it.
    fFindBar->SetDocSet(nullptr);
    fTreeModel->Build(nullptr);
    // The session receives the set with the disk name, the account typed in the log-in window and
    // the history folder.
    fSession.Open(std::move(package.set), fDiskFileName, frmLogin->UserEmail(), GetShfletHistoryDir());
    if (!DocSet())
        return;
    fTreeIsLoaded = true;

    fTreeModel->Build(DocSet());
    fFindBar->SetDocSet(DocSet());
    const QFontMetrics metrics(fTree->font());
    fMaxDescriptionLength = 0;
    for (const TTreeNode* n = fTreeModel->Root(); n; n = fTreeModel->Next(n))
        fMaxDescriptionLength = std::max(fMaxDescriptionLength, metrics.horizontalAdvance(n->text));
    const QModelIndex root = fTreeModel->IndexOf(fTreeModel->Root());
    fTree->expand(root);
    fTree->scrollTo(root);
    // The top node is selected, so the Print and Email buttons start out acting on the whole
    // package.
    SelectNodes({fTreeModel->Root()});
    AdjustFormHeight();
    SetStatusBar();
    // This runs once the set is in place, because the server session works on the set that was
    // just loaded.
    ResumeServerSession();
    CheckOptionsAvailable();
}

bool TfrmMain::LoadFile(const QString& fileNameToLoad) {
    if (!QFileInfo::exists(fileNameToLoad)) {
        ShowMessageBox(fileNameToLoad + " does not exist", TMessageKind::Information);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The file is read before any viewer or tree is touched, so a file that cannot be read leaves
    // the open package and its viewers as they were.
    TLoadedPackage package = ReadPackageFile(fileNameToLoad);
    QApplication::restoreOverrideCursor();
    // The set that is open is replaced only by one that could be read.
    if (!package.set) {
        ShowMessageBox(PackageUnreadableMessage(fileNameToLoad, package.error), TMessageKind::Error);
        return false;
    }
    // The problems are copied out before the package is moved into LoadTree.
    const QStringList problems = package.problems;
    CloseAnyOpenForms();
    DestroyTree();
    fFileNameToOpen = fileNameToLoad;
    fDiskFileName = fileNameToLoad;
    // Read-only is checked before loading. The suffix is added after SetCaptionAndPosition, which
    // sets the title again.
    const bool readOnly = IsFileReadOnly(fileNameToLoad, true, true);
    LoadTree(std::move(package));
    fTree->setFocus();
    SetStatusBar();
    SetCaptionAndPosition();
    if (readOnly)
        setWindowTitle(windowTitle() + " (Read-only)");
    if (!problems.isEmpty())
        ShowMessageBox(PackageProblemsMessage(fileNameToLoad, problems), TMessageKind::Warning);
    return fTreeIsLoaded;
}

void TfrmMain::OpenFile(const QString& fileName) {
    fFileNameToOpen = fileName;
    switch (OpenActionOfFile(fileName)) {
    case TOpenAction::Nothing:
        break;
    case TOpenAction::Package:
        // Only a package replaces the open set and so asks about unsaved work. PDFs and viewer
        // files open beside it.
        if (ReadyToReplaceSet())
            LoadFile(fileName);
        break;
    case TOpenAction::Pdf:
        if (const QString problem = OpenPdfFile(fileName); !problem.isEmpty())
            ShowMessageBox(problem, TMessageKind::Information);
        break;
    case TOpenAction::Unsupported:
        ShowMessageBox("Only PCL, PDF, QRB or SHF file types are supported", TMessageKind::Information);
        break;
    case TOpenAction::Viewer:
        ViewPCLFile(fileName);
        break;
    }
}

bool TfrmMain::ReadyToReplaceSet() {
    // Viewers are closed first. If any refuses, nothing else is asked and the set stays.
    if (!CloseAnyOpenForms())
        return false;
    if (!DocSet())
        return true;
    // A changed form order is offered for saving before the question about unsaved changes.
    AskSaveStackingOrder(true);
    if (!DocSet()->fIsDirty)
        return true;
    const TPromptAnswer answer = AskQuestion("Document has been modified.  Do you want to save the changes?",
                                             TPromptButtons::YesNoCancel);
    if (answer == TPromptAnswer::Cancel)
        return false;
    // Yes replaces the set only when the save succeeds, No replaces it without saving, and Cancel
    // keeps it.
    return answer == TPromptAnswer::No || FileSave(false);
}

void TfrmMain::SetCaptionAndPosition() {
    int n = SwitchIntValue("/Instance");
    // A negative value is treated as 0, and 0 leaves the window where it is.
    if (n < 0)
        n = 0;
    // The program's name stays the application's: message boxes are captioned with it, never
    // with a borrower of this or an earlier package.
    setWindowTitle(MainWindowCaption(DocSet() && fTreeIsLoaded ? fTreeModel : nullptr));
    if (n > 0) {
        // Instance 2, for example, is placed at (30, 40) and then pulled back onto the screen.
        move(n * 20 - 10, n * 30 - 20);
        KeepOnScreen();
    }
}

void TfrmMain::StartUp(bool checkForUpdates) {
    LogLine("Main : On create; start");
    AutoResizeHeight = true;
    const QString first = FirstArgument();
    // For a local .shf argument, the working folder becomes the program's folder, so relative
    // paths resolve there from now on.
    if (ExtensionOf(first) == "SHF" && !first.contains("://"))
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    RestoreGeometry();
    setWindowTitle(QString("Folioview v") + FOLIO_VERSION);
    // Update results reported by the updater; the update check itself needs the document server.
    if (SwitchPresent("/UPDATE=S")) {
        LogLine("/Update=S");
        // A reported successful update records today as the last check. Because the branches
        // exclude each other, the start-up check does not run in this start either.
        SetDateLastCheckedForUpdates(Now().toString("MM/dd/yyyy"));
        ShowMessageBox("Folioview has been successfully updated.", TMessageKind::Information);
    } else if (SwitchPresent("/UPDATE=F")) {
        ShowMessageBox("Folioview has NOT been updated.  This may\nbe due to someone else running the program, "
                       "the file\nis write protected or an attempt was made to patch\nthe program with an invalid "
                       "patch.",
                       TMessageKind::Error);
    } else if (checkForUpdates) {
        CheckForUpdatesAtStart();
    }
    LogLine("Main : clear tree");
    DestroyTree();
    // The first argument is kept as the file that FileOpen(false) opens.
    fFileNameToOpen = first;
    if (!first.trimmed().isEmpty()) {
        const QString ext = ExtensionOf(first);
        if (first.startsWith("http://", Qt::CaseInsensitive) || first.startsWith("https://", Qt::CaseInsensitive)) {
            LoadFromUrl(first);
        } else if (!QFileInfo::exists(first)) {
            // A missing file is reported only for QRB and SHF names; other names that do not exist
            // are passed over silently.
            if (ext == "QRB" || ext == "SHF")
                ShowMessageBox("File : " + first + "\ndoes not exist", TMessageKind::Information);
        } else {
            LogLine("Main : open " + first);
            OpenFile(first);
        }
    }
    fTree->setFocus();
    SetStatusBar();
    LogLine("Main : On create; end");
    // When a package was loaded, LoadFile has already set the caption and position.
    if (!fTreeIsLoaded)
        SetCaptionAndPosition();
}

void TfrmMain::ShowAfterStartUp() {
    // The window shows when a set is open or when no viewer was opened. A start that only opened a
    // file in a viewer keeps the window hidden.
    if (DocSet() || fPages.empty()) {
        show();
        return;
    }
    for (TPageForm* page : fPages)
        connect(page, &QObject::destroyed, this, [this] {
            // While the window stays hidden, the destruction of the last viewer emits
            // viewingAloneDone.
            if (fPages.empty() && !isVisible())
                emit viewingAloneDone();
        });
}

QList<TTreeNode*> TfrmMain::SelectedNodes() const {
    QSet<const TTreeNode*> chosen;
    // The set removes duplicate nodes among the selected indexes.
    for (const QModelIndex& index : fTree->selectionModel()->selectedIndexes())
        chosen.insert(fTreeModel->NodeAt(index));
    // In tree order, as the selection is walked.
    QList<TTreeNode*> result;
    // The walk follows tree order and stops as soon as every chosen node has been found. A
    // selection made from the bottom up still comes back top down.
    for (TTreeNode* n = fTreeModel->Root(); n && result.size() < chosen.size(); n = fTreeModel->Next(n))
        if (chosen.contains(n))
            result << n;
    return result;
}

void TfrmMain::SelectNodes(const QList<TTreeNode*>& nodes) {
    QItemSelection selection;
    for (TTreeNode* n : nodes) {
        const QModelIndex index = fTreeModel->IndexOf(n);
        selection.select(index, index);
    }
    QItemSelectionModel* model = fTree->selectionModel();
    if (!nodes.isEmpty())
        model->setCurrentIndex(fTreeModel->IndexOf(nodes.first()), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect);
}

QList<const TTreeNode*> TfrmMain::Selection() const {
    QList<const TTreeNode*> result;
    for (const TTreeNode* n : SelectedNodes())
        result << n;
    return result;
}

void TfrmMain::SetStatusBar() {
    TStatusInputs in;
    // Without a loaded tree, including the empty Sheaflet left by DestroyTree, the panels are
    // built as if no set were open.
    in.set = fTreeIsLoaded ? DocSet() : nullptr;
    in.online = SystemReachable();
    // The flows' state is the worker's while a transfer runs.
    in.unreachableServer = fSession.HasServer() && !fSession.FlowRunning() ? fSession.Flows().UnreachableServer()
                                                                           : QString();
    in.multiUser = false;
    in.selectedPages = fTreeIsLoaded ? PagesSelected(DocSet(), Selection()) : 0;
    in.additionalCopies = GetAdditionalCopies();
    const auto panels = StatusPanels(in);
    // This table is indexed by TStatusPanel::image, as StatusPanels sets it: values 0 to 9.
    const QStyle::StandardPixmap images[10] = {QStyle::SP_FileIcon,           QStyle::SP_FileIcon,
                                               QStyle::SP_MessageBoxCritical, QStyle::SP_DialogApplyButton,
                                               QStyle::SP_BrowserReload,      QStyle::SP_DialogSaveButton,
                                               QStyle::SP_MessageBoxWarning,  QStyle::SP_ArrowUp,
                                               QStyle::SP_DialogYesButton,    QStyle::SP_MessageBoxWarning};
    for (size_t i = 0; i < panels.size(); ++i) {
        QLabel* label = fPanels[i];
        const TStatusPanel& p = panels[i];
        // Only panel 0 shows an icon, and only with a set. For panels 1 to 7 only their text is
        // shown, whatever image they carry.
        if (p.image >= 0 && p.text.isEmpty() && i == 0 && in.set)
            label->setPixmap(style()->standardIcon(images[p.image]).pixmap(16, 16));
        else if (i == 0)
            label->setPixmap(QPixmap());
        if (i != 0)
            label->setText(p.text);
        label->setToolTip(p.hint);
        // A width of -1 keeps the width BuildStatusBar gave the panel. A width of 0 hides the
        // panel, and any other width shows it with that minimum.
        if (p.width >= 0) {
            label->setMinimumWidth(p.width);
            label->setVisible(p.width > 0);
        }
    }
    statusBar()->setToolTip(DocSet() ? DocSet()->fFileName : QString());
    if (QAction* close = Action("btnClose"))
        close->setToolTip(ThereAreOpenPages() ? "Close All Pages" : "Close Folioview");
    updateHTMLStatusBar();
}

void TfrmMain::updateHTMLStatusBar() {
    const TTreeNode* current = fTreeModel->NodeAt(fTree->currentIndex());
    // The tree's tooltip depends on whether the current node is the top node.
    fTree->setToolTip(current && current->IsRoot() ? "Select Print all to print your documents"
                                                   : "Press [CTRL] and Click to select multiple forms");
}

namespace {
// The actions that show each command.
constexpr std::pair<TCommand, const char*> kCommandActions[] = {
    {TCommand::ViewSelected, "actViewSelected"},
    {TCommand::ViewFirst, "actViewFirst"},
    {TCommand::ShowDocSetErrors, "actShowDocSetErrors"},
    {TCommand::ShowErrorReport, "actShowErrorReport"},
    {TCommand::Save, "mnuFileSave"},
    {TCommand::SaveAs, "actFileSaveAs"},
    {TCommand::SaveSelected, "actSaveSelected"},
    {TCommand::AttachDocs, "actAttachDocs"},
    {TCommand::PrintAll, "actPrintAll"},
    {TCommand::PrintChanged, "actPrintChanged"},
    {TCommand::PrintSelected, "actPrintSelected"},
    {TCommand::PrintRemaining, "actPrintRemaining"},
    {TCommand::PrintButton, "btnPrint"},
    {TCommand::EmailAll, "actEmail"},
    {TCommand::EmailSelected, "actEmailSelected"},
    {TCommand::EmailChanged, "actEmailChanged"},
    {TCommand::EmaileSign, "actEmaileSign"},
    {TCommand::GetNetparcels, "actGetNetparcels"},
    {TCommand::EmailButton, "btnEmail"},
    {TCommand::Authenticate, "mnuAuthenticate"},
};
} // namespace

void TfrmMain::CheckOptionsAvailable() {
    const QList<const TTreeNode*> selection = fTreeIsLoaded ? Selection() : QList<const TTreeNode*>();
    // The state combines the session, the selection and whether any viewer holds unsaved notes;
    // without a loaded tree the selection is taken as empty.
    const TSessionState state = fSession.State(selection, ViewersHaveNotes());
    const TEnabledCommands enabled = EnabledCommands(state);
    for (const auto& [command, name] : kCommandActions)
        if (QAction* a = Action(name))
            a->setEnabled(enabled[size_t(command)]);
    UpdatePrintButton();
    UpdateEmailButton();
    fDeleteAction->setEnabled(enabled[size_t(TCommand::DeleteForms)]);
    // The node menu shows Undelete when the first selected form is deleted, and Delete otherwise.
    fDeleteAction->setText(state.selection.firstDeleted ? "&Undelete " : "&Delete ");
    CheckTrackingOptions();
}

void TfrmMain::AdjustFormHeight() {
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // The height may reach from the window's top down to the bottom of the screen's available
    // area, but never less than the minimum height.
    const int maxHeight = std::max(minimumHeight(), screen->availableGeometry().bottom() - y());
    setMaximumHeight(maxHeight);
    if (AutoResizeHeight && fTreeIsLoaded) {
        int visible = 0;
        // indexBelow steps only through rows that are shown, so collapsed children do not count
        // and the height follows each expand and collapse.
        for (QModelIndex i = fTreeModel->index(0, 0); i.isValid(); i = fTree->indexBelow(i))
            ++visible;
        // Each row takes the font height plus 3 pixels. With 20 shown rows and a 16-pixel font
        // that is 380 pixels, before the bars and the fixed 140 are added.
        const int treeHeight = visible * (QFontMetrics(fTree->font()).height() + 3);
        const int height = treeHeight + statusBar()->sizeHint().height() + fHelpLine->sizeHint().height() +
                           menuBar()->sizeHint().height() + 40 + 100;
        // A widest caption of 400 pixels gives 550; anything below 370 gives 520.
        const int ideal = fMaxDescriptionLength >= 370 ? fMaxDescriptionLength + 150 : 520;
        // Wide enough for the status bar's panels, which the documented width cuts off.
        const int width = std::max({ideal, minimumWidth(), statusBar()->sizeHint().width() + 20});
        // fAutoSize is kept so that resizeEvent can tell the window's own resizing apart from the
        // user's.
        fAutoSize = QSize(width, std::min(height, maxHeight)).boundedTo(screen->availableGeometry().size());
        resize(fAutoSize);
    }
}

namespace {
TTreeNode* FirstLeaf(TTreeNode* node) {
    // Follows the first child at each level, so viewing a form or a group opens its first page.
    while (node && !node->children.empty())
        node = node->children.front().get();
    return node;
}
} // namespace

void TfrmMain::ProcessSelectedNodes(TWhatToDo WhatToDo) {
    const QList<TTreeNode*> nodes = CommandNodes(*fTreeModel, SelectedNodes());
    if (nodes.isEmpty() || !DocSet())
        return;
    if (WhatToDo == TWhatToDo::ViewIt) {
        for (TTreeNode* node : nodes)
            ProcessLeafNode(FirstLeaf(node));
        return;
    }
    // Every other action toggles the deleted mark. When the session reports no change, the tree
    // and the panels are left alone.
    if (!fSession.ToggleDeleted(nodes, *fTreeModel))
        return;
    fTreeModel->FormsChanged();
    SetStatusBar();
    CheckOptionsAvailable();
}

void TfrmMain::ProcessLeafNode(TTreeNode* Node) {
    // Nodes without data and forms marked deleted are not opened.
    if (!DocSet() || !Node || !Node->HasData())
        return;
    TDocSetForm* form = Node->info.fForm;
    if (form->fDeleted)
        return;
    try {
        if (IsAttachmentForm(form)) {
            // Written into a folder of this user's own, so no one can plant a file of that name.
            const QString path = WriteAttachmentCopy(*form, AttachmentFolder());
            // An empty path means nothing was written, and nothing opens.
            if (path.isEmpty())
                return;
            if (const QString problem = OpenWithDesktop(path); !problem.isEmpty())
                ShowMessageBox(problem, TMessageKind::Error);
            return;
        }
        auto* page = new TPageForm(this);
        // The node is marked viewed before the viewer is built, so its icon gains the viewed mark.
        fTreeModel->SetViewed(Node);
        page->fTree = fTreeModel;
        page->fDocSet = DocSet();
        // The viewer saves through the window's own save, logs in through the window and finds
        // words on its page through the find bar, so the same rules apply as in the main window.
        page->fSaveSet = [this] { return FileSave(false); };
        page->fAuthenticate = [this] { return Authenticate(); };
        page->fFindOnPage = [this](const TInfo& shown, const QString& text) {
            return fFindBar->PageRects(shown, text);
        };
        // The viewer is tracked before it loads its page, so it is already in fPages if View fails
        // or throws.
        OpenViewer(page);
        page->View(Node);
        page->show();
    } catch (const std::exception& e) {
        // Any standard exception thrown while writing an attachment or building a viewer ends up
        // in an error box rather than escaping the command.
        ShowMessageBox(ExceptionText(e), TMessageKind::Error);
    }
}

void TfrmMain::OpenViewer(TPageForm* page) {
    // All viewers share the window's printer dialog.
    page->fPrinterDlg = frmPrinterDlg;
    fPages.push_back(page);
    connect(page, &QObject::destroyed, this, [this, page] {
        // A destroyed viewer leaves the list and the panels are refreshed; this keeps fPages
        // limited to live viewers.
        std::erase(fPages, page);
        SetStatusBar();
    });
    connect(page, &TPageForm::setChanged, this, [this] {
        SetStatusBar();
        CheckOptionsAvailable();
    });
}

bool TfrmMain::CloseAnyOpenForms() {
    // A closed viewer deletes itself later; it is no longer open from now on.
    const auto pages = fPages;
    for (TPageForm* p : pages)
        if (p->close())
            std::erase(fPages, p);
    SetStatusBar();
    // The result is true only when no viewer is left open. ReadyToReplaceSet and the destructor
    // rely on this.
    return fPages.empty();
}

bool TfrmMain::MoveFormNode(TTreeNode* dragged, TTreeNode* target) {
    if (!fSession.MoveForm(*fTreeModel, dragged, target))
        return false;
    // The moved node is selected again at its new place.
    SelectNodes({dragged});
    CheckOptionsAvailable();
    return true;
}

void TfrmMain::OnRename(TTreeNode* node, const QString& text) {
    // Without authentication the edited text is not applied to the attachment.
    if (!fSession.Authenticated())
        return;
    fTreeModel->RenameAttachment(node, text);
    SetStatusBar();
    CheckOptionsAvailable();
}

void TfrmMain::OnNodeMenu(const QPoint& pos) {
    // The enabled states are refreshed before the menu pops up, so Delete or Undelete fits the
    // current selection.
    CheckOptionsAvailable();
    fNodeMenu->popup(fTree->viewport()->mapToGlobal(pos));
}

void TfrmMain::UpdatePrintButton() {
    const QList<const TTreeNode*> selected = Selection();
    if (QAction* button = Action("btnPrint"))
        button->setToolTip(Action(PrintButtonPrintsAll(selected) ? "actPrintAll" : "actPrintSelected")->toolTip());
}

void TfrmMain::PrintButton() {
    const QList<const TTreeNode*> selected = Selection();
    if (PrintButtonPrintsAll(selected))
        PrintAll();
    else
        PrintSelected();
}

void TfrmMain::PrimePrinterDialog(TWhatToPrint what) {
    // The dialog is reset from the settings, and then its controls are enabled according to the
    // session's permissions.
    frmPrinterDlg->PrimeFromSettings();
    auto may = [this](TPermissions right) { return fSession.HasPermission(right); };
    frmPrinterDlg->Controls(true, may(TPermissions::rgBarCodes), may(TPermissions::rgDuplex),
                            may(TPermissions::rgPrintOrder), may(TPermissions::rgFormNames));
    frmPrinterDlg->SetWhatToPrint(what);
    frmPrinterDlg->SetBarcodesAlreadyExistOnPage(DocSet() && DocSet()->fEmbeddedBarcodes);
}

bool TfrmMain::PrintForms(const TTreeNode* StartNode, bool PrintOnlyThoseFormsSelected, bool PrintOnlyThoseChanged) {
    // A pending run refuses a new one with a message.
    if (PrintRunPending()) {
        ShowMessageBox("Current print job still pending.  Please try again momentarily.", TMessageKind::Information);
        return false;
    }
    if (!DocSet() || !fTreeIsLoaded)
        return false;
    const TPrintOrder savedOrder = frmPrinterDlg->Order();
    const bool savedDuplex = frmPrinterDlg->Duplex();
    PrimePrinterDialog(PrintCommandChoice(StartNode, PrintOnlyThoseFormsSelected, PrintOnlyThoseChanged));
    // The dialog is shown unless the setting is "never" or the printer has already been set;
    // cancelling it stops the run.
    if (ShowPrinterDialogBeforeRun(GetPrinterDlg(), fSession.fPrinterHasBeenSet) && !frmPrinterDlg->Execute()) {
        // After a cancel with more than one node selected, the order and duplex choices from
        // before priming are restored.
        if (SelectedNodes().size() > 1) {
            frmPrinterDlg->SetOrder(savedOrder);
            frmPrinterDlg->SetDuplex(savedDuplex);
        }
        return false;
    }
    TPrintRunOptions options = frmPrinterDlg->RunOptions();
    SetStatusBar();
    const TTreeSelection selected = PrintRunNodes(options.whatToPrint, StartNode, Selection());
    // The printer's "set" flag is updated before the run starts, so it does not depend on the
    // run's outcome.
    fSession.fPrinterHasBeenSet = PrinterHasBeenSetAfterRun(GetPrinterDlg(), fSession.fPrinterHasBeenSet);
    options.printBrowserForm = BrowserFormPrinter();
    const TPrintRunResult run = RunPrintWithProgress(this, *fTreeModel, options, selected);
    ShowPrintRunResult(run, statusBar());
    // The result says whether a run started, not whether it finished without errors.
    return run.started;
}

void TfrmMain::PrintAll() {
    if (!fTreeIsLoaded)
        return;
    // The top node is selected first, so the run takes the whole package. With zero pages nothing
    // prints.
    SelectNodes({fTreeModel->Root()});
    if (PagesSelected(DocSet(), Selection()) != 0)
        PrintForms(fTreeModel->Root(), false, false);
}

void TfrmMain::PrintSelected() {
    // A selection that includes deleted forms is refused with a message, and nothing prints.
    if (const QString refusal = DeletedFormsRefusal(*fTreeModel, Selection(), "Nothing will be printed.");
        !refusal.isEmpty()) {
        ShowMessageBox(refusal, TMessageKind::Information);
        return;
    }
    PrintForms(fTreeModel->Root(), true, false);
}

void TfrmMain::PrintChanged() { PrintForms(fTreeModel->Root(), false, true); }

void TfrmMain::PrintRemaining() {
    const auto nodes = SelectedNodes();
    // Printing starts at the first selected node, or at the top node when nothing is selected.
    PrintForms(nodes.isEmpty() ? fTreeModel->Root() : nodes.first(), false, false);
}

void TfrmMain::PrinterSetup() {
    PrimePrinterDialog(TWhatToPrint::All);
    if (frmPrinterDlg->Execute())
        fSession.fPrinterHasBeenSet = PrinterHasBeenSetAfterRun(GetPrinterDlg(), fSession.fPrinterHasBeenSet);
    SetStatusBar();
}

void TfrmMain::SystemOptions() {
    // The frequency and the certificate file are read before the options dialog so they can be
    // compared afterwards.
    const int frequency = GetPrinterDlg();
    const QString trustedCA = GetTrustedCAFile();
    if (!frmOptions->DisplayItModal(TfrmOptions::tabSystem))
        return;
    // A newly trusted authority serves the transfers of this run already.
    if (GetTrustedCAFile() != trustedCA && !GetTrustedCAFile().isEmpty() &&
        !fSession.Flows().QXRWebCopy.AddCaCertificateFile(GetTrustedCAFile()))
        ShowMessageBox("No certificate in " + GetTrustedCAFile(), TMessageKind::Error);
    frmPrinterDlg->SetAdditionalCopies(frmOptions->AdditionalCopies());
    frmPrinterDlg->SetChecks(frmOptions->BarCodes(), frmOptions->FormNames(), frmOptions->GdiMode());
    SetStatusBar();
    // The flag is recomputed only when the frequency setting changed, so a printer chosen earlier
    // in this run otherwise stays set.
    if (GetPrinterDlg() != frequency)
        fSession.fPrinterHasBeenSet = PrinterHasBeenSetForSetting(GetPrinterDlg());
}

QStringList TfrmMain::ChooseFiles(const QString& kind, const QString& title, const QString& filter,
                                  const QString& defaultExt, int& filterIndex) {
    // When fChooser is set, it answers in place of the file dialog and must fill filterIndex
    // itself.
    if (fChooser)
        return fChooser(kind, title, filter, defaultExt, filterIndex);
    const QStringList qtFilters = QtNameFilters(filter);
    QFileDialog dialog(this, title);
    dialog.setNameFilters(qtFilters);
    // The default suffix comes from the first pattern, without "*.": "*.qrb;*.dsp" gives "qrb".
    dialog.setDefaultSuffix(defaultExt.section(u';', 0, 0).remove("*."));
    if (kind == "save") {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The dialog does not ask about overwriting. ChooseSaveName asks later, on the name whose
        // extension has been adjusted.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(kind == "openmany" ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // filterIndex is 1-based. A filter that is not found gives -1 + 1 = 0, which NameForSaveFilter
    // leaves alone.
    filterIndex = int(qtFilters.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles();
}

void TfrmMain::FileOpen(bool fromMenu) {
    // Without the menu, the command opens fFileNameToOpen, the name the start-up or OpenFile last
    // recorded.
    QString name = fFileNameToOpen;
    if (fromMenu) {
        int index = 1;
        const QStringList chosen =
            ChooseFiles("open", "Open file", kOpenFilter,
                        "*.qrb;*.dsp;*.shf;*.shz;*.pdf;*.lsr;*.dot;*.msc;*.aod;*.dsc;*.rid;*.qxr;*.not;*.xml", index);
        if (chosen.isEmpty())
            return;
        name = chosen.first();
    }
    OpenFile(name);
}

void TfrmMain::ViewPCLFile(const QString& FName) {
    if (FName.trimmed().isEmpty() || !QFileInfo(FName).isFile())
        return;
    // The file's content is checked before its extension, so a PDF under any name goes to the PDF
    // viewer.
    if (LooksLikePdf(FName)) {
        if (const QString problem = OpenPdfFile(FName); !problem.isEmpty())
            ShowMessageBox(problem, TMessageKind::Information);
        return;
    }
    auto* page = new TPageForm(this);
    const QString ext = ExtensionOf(FName);
    bool ok = false;
    // XML and HTM open as forms, which keep their own window title; every other type is titled
    // with the file's path.
    const bool form = ext == "XML" || ext == "HTM";
    if (ext == "TIF")
        ok = page->LoadTIFFFile(FName);
    else if (form)
        ok = page->LoadSmartDocFile(FName);
    else
        ok = page->LoadPCLFile(FName);
    if (!ok) {
        // A viewer that could not load is deleted before it is shown or tracked.
        delete page;
        return;
    }
    page->DisableAnnotationButtons();
    if (!form)
        page->setWindowTitle(FName);
    OpenViewer(page);
    page->SizeTheForm();
    page->show();
}

TSaveResult TfrmMain::WriteSet(const QString& fileName, TSaveType type, TPackageKind format) {
    const TSession::TWriteOutcome outcome = fSession.Write(fileName, type, format);
    // Each message of the write is shown as a separate error box.
    for (const QString& message : outcome.result.messages)
        ShowMessageBox(message, TMessageKind::Error);
    if (outcome.uploaded)
        SetStatusBar();
    if (!outcome.uploadNotice.isEmpty())
        ShowMessageBox(outcome.uploadNotice, TMessageKind::Warning);
    return outcome.result;
}

void TfrmMain::TakeNotesFromViewers() {
    for (TPageForm* page : fPages)
        page->StoreAnnotations();
}

bool TfrmMain::ViewersHaveNotes() const {
    return std::any_of(fPages.begin(), fPages.end(), [](const TPageForm* page) { return page->HasUnsavedNotes(); });
}

// After the notes are stored and the set written, the session learns whether any viewer still
// holds notes that are not saved.
void TfrmMain::KeepViewersNotesUnsaved() { fSession.KeepUnsavedNotes(ViewersHaveNotes()); }

bool TfrmMain::FileSave(bool fromMenu) {
    if (!DocSet())
        return false;
    TakeNotesFromViewers();
    // Only a save that wrote the set where it belongs makes it clean; after a save that wrote
    // nothing, or only a copy in the per-user folder, the closing question still asks.
    const TSession::TSaveOutcome outcome = fSession.Save(
        [&] {
            AskSaveStackingOrder(fromMenu);
            return WriteSet(DocSet()->fFileName, stALL, PackageKindOf(*DocSet())).Saved();
        },
        GetShfletHistoryDir());
    KeepViewersNotesUnsaved();
    // The tree is told its forms changed only when the session checked the history.
    if (outcome.historyChecked)
        fTreeModel->FormsChanged();
    SetStatusBar();
    CheckOptionsAvailable();
    return outcome.saved;
}

QString TfrmMain::ChooseSaveName(const QString& caption, const QString& extensions) {
    int index = 1;
    const QStringList chosen = ChooseFiles("save", caption, kSaveFilter, extensions, index);
    if (chosen.isEmpty())
        return QString();
    // The extension is fixed first and the overwrite question asked on the final name; answering
    // No returns an empty name, which cancels the save.
    const QString name = NameForSaveFilter(chosen.first(), index);
    if (QFileInfo::exists(name) && !AskYesNo(name + " exists? Overwrite it?"))
        return QString();
    return name;
}

void TfrmMain::FileSaveAs() {
    if (!DocSet())
        return;
    TakeNotesFromViewers();
    // The session can stop the command before any name is asked for.
    if (!fSession.ReadyToWrite())
        return;
    const QString name = ChooseSaveName("Save As", "qrb");
    if (name.isEmpty())
        return;
    if (ExtensionOf(name) == "PDF") {
        SaveAsPDF(name, false);
        return;
    }
    const std::optional<TPackageKind> format = PackageKindFor(name);
    // A name with no known package format ends Save As without a message.
    if (!format)
        return;
    AskSaveStackingOrder(true);
    // Writing a Sheaflet first asks the user to accept what the format leaves out.
    if (*format == TPackageKind::Sheaflet && !AskYesNo(SheafletSaveQuestion(*DocSet())))
        return;
    const TSavedTo where = WriteSet(name, stALL, *format).where;
    KeepViewersNotesUnsaved();
    SetStatusBar();
    CheckOptionsAvailable();
    // When the set was written nowhere, no reload is offered.
    if (where == TSavedTo::Nowhere)
        return;
    if (AskYesNo(QString("Reload the tree with the just saved %1?")
                     .arg(*format == TPackageKind::Sheaflet ? "Sheaflet" : "Quirebook")))
        LoadFile(name);
}

bool TfrmMain::SaveAsPDF(const QString& fileName, bool selectedOnly) {
    if (!DocSet())
        return false;
    TStatusBarExport status(statusBar());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TPdfExport pdf = ExportPdf(*DocSet(), *fTreeModel, fileName, Selection(), selectedOnly, &status);
    QApplication::restoreOverrideCursor();
    switch (pdf.end) {
    case TPdfExport::Written:
        // A written PDF shows its summary in the status bar for 20 seconds; the other outcomes
        // show a message box and return false.
        statusBar()->showMessage(pdf.text, 20000);
        return true;
    case TPdfExport::NoConverter:
        ShowMessageBox(pdf.text, TMessageKind::Error);
        break;
    case TPdfExport::NoPages:
        ShowMessageBox(pdf.text, TMessageKind::Information);
        break;
    case TPdfExport::ConvertFailed:
        statusBar()->clearMessage();
        ShowMessageBox(pdf.text, TMessageKind::Error);
        break;
    }
    return false;
}

void TfrmMain::SaveSelected() {
    if (!DocSet())
        return;
    // Saving the selection is refused with a message when the session's rules reject the chosen
    // forms.
    if (const QString refusal = SelectedFormsRefusal(*fTreeModel, Selection(), "Nothing will be saved.");
        !refusal.isEmpty()) {
        ShowMessageBox(refusal, TMessageKind::Information);
        return;
    }
    TakeNotesFromViewers();
    const QString name = ChooseSaveName("Save selected as", "qrb;shf;pdf");
    if (name.isEmpty())
        return;
    if (ExtensionOf(name) == "PDF") {
        SaveAsPDF(name, true);
        return;
    }
    const std::optional<TPackageKind> format = PackageKindFor(name);
    if (!format) {
        ShowMessageBox("unknown file type to save", TMessageKind::Information);
        return;
    }
    // The session marks the selected forms before the write, which then writes only those.
    fSession.SelectForms(stSelected, Selection());
    WriteSet(name, stSelected, *format);
}

void TfrmMain::AttachFile(const QString& path) {
    const TSession::TAttachOutcome outcome = fSession.Attach(path);
    if (!outcome.refusal.isEmpty()) {
        ShowMessageBox(outcome.refusal, TMessageKind::Information);
        return;
    }
    if (!outcome.error.isEmpty()) {
        // Automatic resizing is turned off here, so the window stops following the tree's height
        // after an attach.
        AutoResizeHeight = false;
        ShowMessageBox(outcome.error, TMessageKind::Error);
        return;
    }
    if (!outcome.added && !outcome.refreshed)
        return; // the log-in was refused
    AutoResizeHeight = false;
    // A refreshed attachment is reported by its description. A new one is added to the tree
    // without a message.
    if (outcome.refreshed)
        ShowMessageBox(outcome.refreshed->fDescription + " attachment refreshed", TMessageKind::Information);
    else
        fTreeModel->AddAttachment(outcome.added);
    SetStatusBar();
    CheckOptionsAvailable();
}

void TfrmMain::AttachDocs() {
    int index = 1;
    const QStringList files = ChooseFiles("openmany", "Open file", kAttachFilter, kAttachFilter, index);
    // Each chosen file is attached on its own. A refusal or an error for one file does not stop
    // the others.
    for (const QString& f : files)
        AttachFile(f);
    ReturnToTree();
}

void TfrmMain::ReturnToTree() {
    // After the file dialog and the log-in box the keys belong to the tree again.
    activateWindow();
    fTree->setFocus();
}

void TfrmMain::ShowErrorReport() {
    if (!DocSet()) {
        ShowMessageBox("no DocSet loaded", TMessageKind::Information);
        return;
    }
    // The error report lists only the missing forms; the error list has its own command.
    if (DocSet()->MissingList().IsEmpty()) {
        ShowMessageBox("No errors to report", TMessageKind::Information);
        return;
    }
    QStringList lines;
    for (const auto& m : DocSet()->MissingList())
        lines << m.text;
    frmErrors->ShowReport("Missing forms", lines, false);
}

void TfrmMain::ShowDocSetErrors() {
    if (!DocSet())
        return;
    if (DocSet()->ErrorList().IsEmpty()) {
        ShowMessageBox("No errors/warnings detected.", TMessageKind::Information);
        return;
    }
    // Each error is followed by a blank line, so the window shows the entries separated by empty
    // lines.
    frmErrors->ShowReport("DocSet errors and/or warnings", DocSetErrorsReport(*DocSet()).split(u'\n'), false);
}

void TfrmMain::ShowXMLFormlist() {
    if (!DocSet())
        return;
    frmErrors->ShowReport("DocSet XML", DocSet()->fXMLFormlist, true);
}

void TfrmMain::StatusBarDoubleClick(int x) {
    // x ≤ 21 is panel 0, which opens the missing-forms and error reports. Any other panel opens
    // the request/response log.
    if (x <= 21) {
        if (DocSet() && DocSet()->MissingList().Count() > 1)
            ShowErrorReport();
        if (DocSet() && DocSet()->HasErrors())
            ShowDocSetErrors();
        return;
    }
    ShowRequestResponseLog();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (!fPanels.empty() && watched == fPanels[0]) {
        // Hovering panel 0 puts the errors hint on the status bar's tooltip; a double click on it
        // calls StatusBarDoubleClick with 0.
        if (event->type() == QEvent::Enter)
            statusBar()->setToolTip(ErrorsHint(DocSet()));
        if (event->type() == QEvent::MouseButtonDblClick)
            StatusBarDoubleClick(0);
    } else if (watched != fTree->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick)
            StatusBarDoubleClick(100);
    } else if (event->type() == QEvent::MouseMove) {
        CheckOptionsAvailable();
    }
    if (event->type() == QEvent::StatusTip || event->type() == QEvent::ToolTip)
        fHelpLine->setText(" " + static_cast<QWidget*>(watched)->toolTip());
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::changeEvent(QEvent* event) {
    // Each time the window becomes active the panels and commands are refreshed, since a viewer or
    // a dialog may have changed the set meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        SetStatusBar();
        CheckOptionsAvailable();
    }
    QMainWindow::changeEvent(event);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window manager's frame is known only once the window is up: the title bar is kept on
    // the screen with it.
    if (!event->spontaneous())
        QTimer::singleShot(0, this, [this] { KeepOnScreen(); });
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    // Any size the window did not give itself is the user's (dragging, maximizing, tiling): from
    // then on the window keeps it.
    if (isVisible() && event->size() != fAutoSize && !fAutoSize.isEmpty()) {
        fUserSized = true;
        AutoResizeHeight = false;
    }
    QMainWindow::resizeEvent(event);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying URLs from outside the program are accepted; drags inside the tree are
    // handled by the tree view.
    if (event->mimeData()->hasUrls() && event->source() == nullptr)
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const auto urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // A package without a place for attachments gets a message, and nothing is attached.
    if (DocSet() && !CarriesAttachments(*DocSet())) {
        ShowMessageBox(AttachmentPlaceRefusal(*DocSet()), TMessageKind::Information);
        return;
    }
    // When the session does not report an authenticated set, the drop ends without attaching
    // anything.
    if (DocSet() && !fSession.Authenticated())
        return;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            AttachFile(url.toLocalFile());
    event->acceptProposedAction();
    ReturnToTree();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Closing asks the same questions as replacing the set. A refusal or a cancel keeps the window
    // open.
    if (!ReadyToReplaceSet()) {
        event->ignore();
        return;
    }
    // Geometry and viewer zoom are stored only when the window really closes.
    SaveGeometry();
    SetPageScale(TPageForm::Zoom());
    event->accept();
}

QString TfrmMain::AttachmentFolder() {
    if (!fAttachmentDir || !fAttachmentDir->isValid())
        fAttachmentDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/folioview-XXXXXX");
    if (!fAttachmentDir->isValid())
        throw EFolioError("Cannot make a private folder for attachments in " + QDir::tempPath());
    return fAttachmentDir->path();
}

void TfrmMain::ShowAbout() {
    ShowMessageBox(AboutText(QXRRegistry().Files().userFile, PerUserDataFolder(), GetShfletHistoryDir(),
                             AccountStoreDescription()),
                   TMessageKind::Information, "About Folioview");
}

void TfrmMain::ShowHowTo() {
    // The README's user part, carried by the program (see app/CMakeLists.txt).
    QFile howTo(":/help/HowTo.md");
    if (!howTo.open(QIODevice::ReadOnly)) {
        ShowMessageBox("The how-to is missing from this build of Folioview.", TMessageKind::Error);
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle("How to Use Folioview");
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QTextBrowser(&dialog);
    text->setObjectName("howToText");
    text->setMarkdown(QString::fromUtf8(howTo.readAll()));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Within the screen, with room left for the window manager's title bar.
    const QSize area = screen() ? screen()->availableGeometry().size() - QSize(0, 40) : QSize(720, 560);
    dialog.resize(QSize(720, 560).boundedTo(area));
    dialog.exec();
}

void TfrmMain::RestoreGeometry() {
    const TWindowPlace place = GetWindowPlace("frmMain");
    // A stored position with a negative coordinate is replaced by (10, 10).
    move(place.left >= 0 && place.top >= 0 ? QPoint(place.left, place.top) : QPoint(10, 10));
    // A size the user chose stays; otherwise the window sizes itself to the tree.
    if (place.width >= minimumWidth() && place.height >= minimumHeight()) {
        fUserSized = true;
        AutoResizeHeight = false;
        resize(place.width, place.height);
    }
    KeepOnScreen();
}

void TfrmMain::KeepOnScreen() {
    // A place kept from another screen, or from the same one at another scale, may lie off this
    // one: the window comes back onto it, its title bar first.
    QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame size minus the client size is the window manager's decoration, which the whole
    // rectangle must leave on screen.
    const QSize decoration = frameGeometry().size() - size();
    const QRect kept = KeptOnScreen(QRect(pos(), size() + decoration), screen->availableGeometry());
    if (kept.size() != size() + decoration) {
        // Made smaller for the screen, not by the user: a window that sizes itself goes on doing so.
        if (size() == fAutoSize)
            fAutoSize = kept.size() - decoration;
        resize(kept.size() - decoration);
    }
    if (kept.topLeft() != pos())
        move(kept.topLeft());
}

void TfrmMain::SaveGeometry() {
    // A window the user never sized stores 0×0, so the next start sizes it to the tree again.
    SetWindowPlace("frmMain", {x(), y(), fUserSized ? width() : 0, fUserSized ? height() : 0});
}

// --------------------------------------------------------------- the document server: log-in, pickup, download by address, e-mail, the request/response log, the upload offer and the update check at start

void TfrmMain::CreateServerWindows(const TServerAddresses& server) {
    LogLine("Main : create frmDownload form");
    // The session opens its server first, because the web window is built on the session and its
    // flows.
    fSession.OpenServer(server);
    TServerFlows& flows = fSession.Flows();
    frmWeb = new TfrmWeb(fSession, this);
    frmWeb->SetErrorsWindow(frmErrors);
    flows.fDataFolder = PerUserDataFolder();
    flows.fApplicationName = QStringLiteral("Folioview");
    flows.fProgramArguments = CommandLine().mid(1);
    // The log-in window is built on the web window, whose flows and session account it reads at
    // once.
    frmLogin = new TfrmLogin(*frmWeb, this);
    // "Check for Updates Now" shows its progress in this window too.
    frmOptions->SetUpdateCheck([this](const QString& catalogUrl) {
        fSession.PrepareUpdateCheck(CommandLine().mid(1));
        fSession.Flows().fURLProductUpdate = catalogUrl;
        frmWeb->CheckForUpdates(false);
    });
    // Commands wait for a running transfer: none is enabled while it runs.
    fSession.SetFlowWatcher([this] { CheckOptionsAvailable(); });
    // Saves of an authenticated Quirebook upload its notes and attachments through the session.
    fSession.InstallServerHooks();
}

TfrmEmailViaQXR* TfrmMain::EmailForm() {
    if (!frmEmailViaQXR)
        frmEmailViaQXR = new TfrmEmailViaQXR(*frmWeb, this);
    return frmEmailViaQXR;
}

bool TfrmMain::Authenticate() {
    // An already authenticated set returns at once, without any log-in.
    if (DocSet() && DocSet()->fAuthenticated)
        return true;
    frmLogin->DoAuthenticate(DocSet());
    // The outcome is read from the set's flag, not from DoAuthenticate's result; with no set open
    // the answer is false.
    const bool authenticated = DocSet() && DocSet()->fAuthenticated;
    if (authenticated)
        statusBar()->showMessage(LoggedInMessage(*DocSet()), 15000);
    SetStatusBar();
    return authenticated;
}

void TfrmMain::AuthenticateAgain() {
    // The current log-in is cleared, so Authenticate has to ask again.
    frmLogin->ClearAuthentication(DocSet());
    if (!Authenticate())
        return;
    // What earlier saves could not send goes with the log-in.
    fSession.SendFailedUploads();
    SetStatusBar();
}

bool TfrmMain::LoadPackageBytes(const QByteArray& bytes, const QString& diskName) {
    // Works like LoadFile but on bytes in memory. diskName appears in the messages and becomes
    // fDiskFileName, while fFileNameToOpen is left unchanged.
    TLoadedPackage package = ReadPackageBytes(bytes);
    if (!package.set) {
        ShowMessageBox(PackageUnreadableMessage(diskName, package.error), TMessageKind::Error);
        return false;
    }
    const QStringList problems = package.problems;
    CloseAnyOpenForms();
    DestroyTree();
    fDiskFileName = diskName;
    LoadTree(std::move(package));
    Tree()->setFocus();
    SetStatusBar();
    SetCaptionAndPosition();
    if (!problems.isEmpty())
        ShowMessageBox(PackageProblemsMessage(diskName, problems), TMessageKind::Warning);
    return fTreeIsLoaded;
}

void TfrmMain::GetNetparcels() {
    // The open set is put away first, so that nothing fetched is thrown away afterwards.
    if (!ReadyToReplaceSet())
        return;
    TQXRMemoryStream package;
    // Only a fetch that succeeds replaces the set, which ReadyToReplaceSet has already put away.
    if (!frmWeb->GetNetparcels(package)) {
        SetStatusBar(); // the server may have turned out unreachable
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = LoadPackageBytes(package.Bytes(), QStringLiteral("RemoteRequest.SHF"));
    QApplication::restoreOverrideCursor();
    if (loaded)
        if (QAction* save = Action("mnuFileSave"))
            save->setEnabled(false);
}

bool TfrmMain::LoadFromUrl(const QString& url) {
    TQXRMemoryStream package;
    bool fetched = false;
    try {
        fetched = frmWeb->GetWebShflet(url, package);
    } catch (const std::exception& e) {
        ShowMessageBox(ExceptionText(e), TMessageKind::Error);
    }
    // The web window is hidden whether the fetch succeeded, failed or threw.
    frmWeb->hide();
    if (!fetched)
        return false;
    return LoadPackageBytes(package.Bytes(), QStringLiteral("RemoteShflet.shf"));
}

void TfrmMain::ResumeServerSession() {
    if (!DocSet())
        return;
    // The account that logged in during this run holds for every package of its server.
    if (fSession.ApplyAccount())
        SetStatusBar();
    // A remembered account logs in for the uploads that wait.
    if (!frmLogin->UserEmail().isEmpty() && !frmLogin->Password().isEmpty() && fSession.HasFailedUploads())
        Authenticate();
    // The session is then asked to send the waiting uploads.
    fSession.SendFailedUploads();
}

// --------------------------------------------------------------- e-mail

void TfrmMain::Email() {
    // The session may save first through the window's FileSave, or stop the e-mail altogether.
    if (!fSession.ReadyToEmail([this] { return FileSave(false); }))
        return;
    TfrmEmailViaQXR* form = EmailForm();
    form->SetIsESign(false);
    form->SetDocSet(DocSet());
    form->exec();
    SetStatusBar();
}

void TfrmMain::EmailAll() {
    // The forms to send are marked in the session before the e-mail window reads the set.
    fSession.SelectForms(stALL, {});
    Email();
}

void TfrmMain::EmailChanged() {
    fSession.SelectForms(stChanged, {});
    Email();
}

void TfrmMain::EmailSelected() {
    if (const QString refusal = SelectedFormsRefusal(*fTreeModel, Selection(), "Nothing will be emailed.");
        !refusal.isEmpty()) {
        ShowMessageBox(refusal, TMessageKind::Information);
        return;
    }
    fSession.SelectForms(stSelected, Selection());
    Email();
}

void TfrmMain::EmaileSign() {
    if (!DocSet())
        return;
    // The invitation goes out under the user's account, as every e-mail does.
    if (!fSession.Authenticated())
        return;
    TfrmEmailViaQXR* form = EmailForm();
    // Unlike the plain e-mail, eSign first asks how the disclosures are to be delivered.
    form->ChooseDisclosureDelivery();
    form->SetIsESign(true);
    form->SetDocSet(DocSet());
    form->exec();
    SetStatusBar();
}

void TfrmMain::EmailButton() {
    // Which forms are e-mailed depends on the selection, and a selection the rule refuses gets a
    // message.
    switch (EmailButtonChoice(Selection())) {
    case TEmailButton::All:
        EmailAll();
        break;
    case TEmailButton::Selected:
        EmailSelected();
        break;
    case TEmailButton::Refused:
        ShowMessageBox("Only forms nodes can be emailed; not pages", TMessageKind::Information);
        break;
    }
}

void TfrmMain::UpdateEmailButton() {
    if (QAction* button = Action("btnEmail"))
        button->setToolTip(Action(PrintButtonPrintsAll(Selection()) ? "actEmail" : "actEmailSelected")->toolTip());
}

// --------------------------------------------------------------- logs and updates

void TfrmMain::ShowRequestResponseLog() {
    const QByteArray log = fSession.Flows().RequestResponseLog().Bytes();
    // An empty log shows a single placeholder line rather than an empty window.
    if (log.isEmpty()) {
        frmErrors->ShowReport("Last Request/Response Log", {"There is no request/response log yet"}, true);
        return;
    }
    frmErrors->ShowReport("Last Request/Response Log", QString::fromUtf8(log).split(u'\n'), true);
}

void TfrmMain::CheckForUpdatesAtStart() {
    const QString today = Now().toString("MM/dd/yyyy");
    // A program that never checked is due at once.
    if (!UpdateCheckDue(GetDateLastCheckedForUpdates(QString()), today, GetDaysBetweenUpdateChecks()))
        return;
    LogLine("About to check for available updates");
    // The session is given the program's arguments, without the program's own path, before the web
    // window runs the check.
    fSession.PrepareUpdateCheck(CommandLine().mid(1));
    frmWeb->CheckForUpdates(true);
    // The check ran, answered or not (a failure is in the log): the next waits for the interval.
    SetDateLastCheckedForUpdates(today);
}

// --------------------------------------------------------------- stacking order, bar-code verification and form properties

void TfrmMain::BuildTrackingMenus(QMenu* view, QMenu* tools) {
    // Same as BuildMenus' helper, but with plain C strings for name and caption.
    auto add = [this](QMenu* menu, const char* name, const char* caption, auto slot) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(view, "actViewFormProperties", "Form &Properties", [this] {
        ViewFormProperties();
    })->setToolTip("Properties of the selected form");
    // The Tracking menu is appended after Tools, and Help follows it because BuildMenus adds Help
    // after this call.
    QMenu* tracking = menuBar()->addMenu("T&racking");
    add(tracking, "mnuTrackingVerify", "&Verify Documents", [this] {
        VerifyDocuments();
    })->setToolTip("Scan the bar codes of a printed stack and find the missing pages");
    tools->addSeparator();
    QAction* up = add(tools, "actMoveFormUp", "Move Form &Up", [this] { MoveSelectedForm(-1); });
    up->setToolTip("Put the selected form before the one above it");
    // Alt+Up and Alt+Down are these actions' shortcuts; the tree view ignores those keys, so only
    // these actions react to them.
    up->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    QAction* down = add(tools, "actMoveFormDown", "Move Form Do&wn", [this] { MoveSelectedForm(1); });
    down->setToolTip("Put the selected form after the one below it");
    down->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    add(tools, "mnuSaveStackingOrder", "&Save Stacking Order", [this] {
        SaveStackingOrder();
    })->setToolTip("Keep the order of the forms for every package of this plan code");
    add(tools, "mnuDeleteStackingOrder", "&Delete Stacking Order", [this] {
        DeleteStackingOrder();
    })->setToolTip("Delete a stored stacking order");
    // The session re-reads the stacking-order file so the tracking commands can be enabled from
    // it.
    fSession.RefreshStackingOrderFile();
}

void TfrmMain::CheckTrackingOptions() {
    // The session decides each tracking command from the tree and the selection. Without a loaded
    // tree it gets null and an empty selection.
    const TTrackingCommands on = fSession.TrackingCommands(fTreeIsLoaded ? fTreeModel : nullptr,
                                                           fTreeIsLoaded ? Selection() : QList<const TTreeNode*>());
    for (const auto& [name, enabled] :
         {std::pair{"mnuTrackingVerify", on.verify}, std::pair{"mnuSaveStackingOrder", on.saveOrder},
          std::pair{"mnuDeleteStackingOrder", on.deleteOrder}, std::pair{"actViewFormProperties", on.properties},
          std::pair{"actMoveFormUp", on.moveUp}, std::pair{"actMoveFormDown", on.moveDown}})
        if (QAction* a = Action(name))
            a->setEnabled(enabled);
}

bool TfrmMain::MoveSelectedForm(int step) {
    const auto nodes = SelectedNodes();
    // Exactly one node must be selected, and the session must accept a move by the step: -1 moves
    // up, +1 moves down.
    if (nodes.size() != 1 || !fSession.MoveFormBy(*fTreeModel, nodes.first(), step))
        return false;
    // The moved node is selected again and scrolled into view at its new place.
    SelectNodes({nodes.first()});
    Tree()->scrollTo(fTreeModel->IndexOf(nodes.first()));
    CheckOptionsAvailable();
    return true;
}

bool TfrmMain::AskSaveStackingOrder(bool ask) {
    // Returns false when no changed order is waiting or the user declines. Otherwise it saves, and
    // returns true only when the session no longer flags the order as changed by the user.
    if (!fSession.OrderWaitsToBeSaved())
        return false;
    if (ask && !AskYesNo("You have changed the document order.  Save the order for this plan?"))
        return false;
    SaveStackingOrder();
    return !fSession.fUserChangedOrder;
}

void TfrmMain::SaveStackingOrder() {
    TSaveStackingOrderSteps steps;
    steps.authenticate = [this] { Authenticate(); };
    // Ctrl is read at the moment the command runs and is passed to the session as one of the
    // steps.
    steps.ctrlHeld = QApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    steps.askPlanCode = [this](QString& planCode) {
        TfrmPlanCodeOrder dialog(fSession.StackingOrderFile(), this);
        // When fPlanCodeDialog is set it runs the dialog in place of SaveNewPlanCode; false marks
        // a save, not a delete.
        const int result = fPlanCodeDialog ? fPlanCodeDialog(dialog, false) : dialog.SaveNewPlanCode();
        if (result != QDialog::Accepted)
            return false;
        planCode = dialog.PlanCode();
        return true;
    };
    try {
        if (fSession.SaveStackingOrder(*fTreeModel, steps) == TStackingOrderSaved::Saved)
            statusBar()->showMessage("Stacking order saved for plan " + DocSet()->fPlanCode, 5000);
    } catch (const EFolioError& e) {
        ShowMessageBox(e.Message(), TMessageKind::Error);
    }
    CheckOptionsAvailable();
}

void TfrmMain::DeleteStackingOrder() {
    TfrmPlanCodeOrder dialog(fSession.StackingOrderFile(), this);
    if (fPlanCodeDialog)
        fPlanCodeDialog(dialog, true);
    else
        dialog.DeletePlanCode();
    // The stacking-order file is re-read after the dialog, so the menu's enabled states reflect a
    // deleted plan code.
    fSession.RefreshStackingOrderFile();
    CheckOptionsAvailable();
}

void TfrmMain::ViewFormProperties() {
    if (!DocSet()) {
        ShowMessageBox("No properties available; Shflet is not loaded", TMessageKind::Information);
        return;
    }
    if (!frmNodeProperties)
        frmNodeProperties = new TfrmNodeProperties(this);
    const auto nodes = SelectedNodes();
    // Properties are shown for exactly one selected node; any other selection passes null.
    frmNodeProperties->ViewNodeProperties(nodes.size() == 1 ? nodes.first() : nullptr, *DocSet());
}

void TfrmMain::VerifyDocuments() {
    if (!fTreeIsLoaded || !DocSet())
        return;
    if (!frmVerifyDocs) {
        // The host's callbacks read the window's state each time they are called, so the
        // verification window, made once, follows later packages; tree() gives null while none is
        // loaded.
        TVerifyDocsHost host;
        host.tree = [this]() -> const TDocTreeModel* { return fTreeIsLoaded && DocSet() ? fTreeModel : nullptr; };
        host.paperOrder = [this] { return StackPaperOrderFor(frmPrinterDlg->Order()); };
        host.documentsForNewGroup = [this] { return DocumentsForNewGroup(*fTreeModel, Selection()); };
        host.printMissing = [this](const QList<const TTreeNode*>& pages) { return PrintMissingPages(pages); };
        frmVerifyDocs = new TfrmVerifyDocs(host, this);
    }
    // Modal: the set must not change under a check.
    frmVerifyDocs->setModal(true);
    frmVerifyDocs->show();
    frmVerifyDocs->raise();
}

bool TfrmMain::PrintMissingPages(const QList<const TTreeNode*>& pages) {
    if (PrintRunPending()) {
        ShowMessageBox("Current print job still pending.  Please try again momentarily.", TMessageKind::Information);
        return false;
    }
    if (!fTreeIsLoaded || !DocSet())
        return false;
    // The missing pages go out as the check saw the stack: with their bar codes, once, one-sided,
    // in printed order. The dialog shows it so, and has its own choices back afterwards.
    TfrmPrinterDlg* dialog = frmPrinterDlg;
    TPrinterDlgFixed fixed;
    fixed.whatToPrint = TWhatToPrint::Selected;
    fixed.barCodes = true;
    fixed.additionalCopies = 0;
    fixed.duplex = false;
    fixed.order = TPrintOrder::AsDisplayed;
    // The fixed settings hold only for this call; SetFixed({}) below gives the dialog its own
    // choices back.
    dialog->SetFixed(fixed);

    bool printed = false;
    // The dialog is skipped when the printer is already set. Here a run marks the printer set
    // whatever the PrinterDlg setting says.
    if (fSession.fPrinterHasBeenSet || dialog->Execute()) {
        fSession.fPrinterHasBeenSet = true;
        const TPrintRunOptions options = dialog->RunOptions();
        TPrintRunResult run;
        if (pages.isEmpty()) {
            // With no missing pages, a confirmation sheet for the worksheet is printed instead of
            // pages.
            run = SendPrintJob(VerificationConfirmationText(DocSet()->fworksheetNumber, Now()), options,
                               DocSet()->fworksheetNumber, 1);
        } else {
            TTreeSelection selection;
            for (const TTreeNode* page : pages)
                selection << page;
            run = RunPrintWithProgress(this, *fTreeModel, options, selection);
        }
        ShowPrintRunResult(run, statusBar());
        // The result counts as printed only when the run started, had no errors and was not
        // cancelled.
        printed = run.started && run.errors.isEmpty() && !run.cancelled;
    }
    dialog->SetFixed({});
    return printed;
}

// --------------------------------------------------------------- finding: the Edit menu, the find bar over the tree, and the viewer that follows the hits

void TfrmMain::BuildFind() {
    // The find bar stays hidden until Find is used, and sits above the tree in the central layout
    // with stretch 1.
    fFindBar = new TFindBar(fTreeModel, centralWidget());
    fFindBar->hide();
    if (auto* layout = qobject_cast<QBoxLayout*>(centralWidget()->layout()))
        layout->insertWidget(0, fFindBar, 1);
    // Each hit the find bar opens goes through ViewFoundPage, so hits reuse one viewer.
    fFindBar->fOpenPage = [this](TTreeNode* node) { return ViewFoundPage(node); };

    // "E" is the Email menu's letter.
    QMenu* edit = menuBar()->addMenu("E&dit");
    // The Find action only opens the bar; the search itself belongs to the find bar.
    QAction* find = edit->addAction("&Find", this, [this] { fFindBar->Open(); });
    find->setObjectName("actFind");
    find->setShortcut(QKeySequence::Find);
    find->setToolTip("Find a name, an amount or a clause on every page of the package");
    // F3 steps through the package's hits from the viewers too.
    QAction* next = edit->addAction("Find &Next", this, [this] { fFindBar->FindNext(true); });
    next->setObjectName("actFindNext");
    next->setShortcut(QKeySequence(Qt::Key_F3));
    next->setShortcutContext(Qt::ApplicationShortcut);
    QAction* prev = edit->addAction("Find &Previous", this, [this] { fFindBar->FindNext(false); });
    prev->setObjectName("actFindPrevious");
    prev->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    prev->setShortcutContext(Qt::ApplicationShortcut);
}

TPageForm* TfrmMain::ViewFoundPage(TTreeNode* node) {
    // The hit's node is selected in the tree as well, so the tree shows where the hit lies.
    SelectNodes({node});
    // One viewer follows the hits, so F3 through a long package does not open a window a page.
    if (fFindViewer && std::find(fPages.begin(), fPages.end(), fFindViewer) != fPages.end()) {
        if (fFindViewer->CurrentNode() != node) {
            // When the user cancels saving the viewer's notes, the hit is not shown and null is
            // returned.
            if (fFindViewer->SaveAnnotations(true) == TSaveNotes::Cancelled)
                return nullptr;
            fTreeModel->SetViewed(node);
            fFindViewer->View(node);
        }
    } else {
        const size_t open = fPages.size();
        // A new viewer shows up as growth of fPages. An attachment opens on the desktop instead,
        // adds no viewer, and so leaves fFindViewer null.
        ProcessLeafNode(node);
        fFindViewer = fPages.size() > open ? fPages.back() : nullptr;
    }
    if (fFindViewer) {
        // The viewer is raised and activated, so a hit stepped to from the main window becomes
        // visible.
        fFindViewer->raise();
        fFindViewer->activateWindow();
    }
    return fFindViewer;
}
