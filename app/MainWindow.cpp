#include "app/MainWindow.h"

#include "app/ErrorsWindow.h"
#include "platform/Log.h"
#include "platform/Permissions.h"
#include "platform/Settings.h"
#include "docset/History.h"
#include "docset/Quirebook.h"
#include "docset/Sheaflet.h"
#include "print/PdfExport.h"
#include "print/PrintRun.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Prompt.h"
#include "platform/UserFolders.h"
#include "viewer/PageForm.h"
#include "viewer/TreeNodes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char* const kVersion = "4.4.0.9";
const char* const kPrintSeamHint = "Printing and e-mail are not available in this build.";
} // namespace

// The tree with the window's drag rules: only a single form node moves, and only onto the
// item of another form node.
class TDocTree : public QTreeWidget {
public:
    explicit TDocTree(TfrmMain* owner) : QTreeWidget(owner), fOwner(owner) {}

protected:
    void startDrag(Qt::DropActions actions) override {
        const auto items = selectedItems();
        if (items.size() != 1 || !fOwner->CanDragNode(items.first()))
            return;
        QTreeWidget::startDrag(actions);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        const QPoint pos = event->position().toPoint();
        if (pos.y() < 15)
            verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
        else if (pos.y() > viewport()->height() - 15)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
        QTreeWidgetItem* target = itemAt(pos);
        if (target && event->source() == this)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override {
        QTreeWidgetItem* target = itemAt(event->position().toPoint());
        const auto items = selectedItems();
        if (items.size() == 1 && target)
            fOwner->MoveFormNode(items.first(), target);
        event->ignore(); // the window has moved the node itself
    }

private:
    TfrmMain* fOwner;
};

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmMain");
    fTree = new TDocTree(this);
    fTree->setObjectName("tvForms");
    fTree->setHeaderHidden(true);
    fTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fTree->setDragDropMode(QAbstractItemView::InternalMove);
    fTree->setDragEnabled(true);
    fTree->setAcceptDrops(true);
    fTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    fTree->setContextMenuPolicy(Qt::CustomContextMenu);
    fTree->setMouseTracking(true);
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

    connect(fTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
        ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
    });
    connect(fTree, &QTreeWidget::itemSelectionChanged, this, [this] {
        SetStatusBar();
        CheckOptionsAvailable();
    });
    connect(fTree, &QTreeWidget::itemChanged, this, &TfrmMain::OnRename);
    connect(fTree, &QTreeWidget::customContextMenuRequested, this, &TfrmMain::OnNodeMenu);
    connect(fTree, &QTreeWidget::itemExpanded, this, [this] { AdjustFormHeight(); });
    connect(fTree, &QTreeWidget::itemCollapsed, this, [this] { AdjustFormHeight(); });

    BuildMenus();
    BuildStatusBar();
    frmErrors = new TfrmErrors(this);
    setMinimumSize(590, 180);
    setWindowTitle(QString("Folioview v") + kVersion);
    resize(600, 420);
    SetStatusBar();
    CheckOptionsAvailable();
}

TfrmMain::~TfrmMain() {
    CloseAnyOpenForms();
    DeleteOldHistoryFiles(PerUserDataFolder(), Now());
    DestroyTree();
}

QTreeWidget* TfrmMain::Tree() const { return fTree; }

QAction* TfrmMain::Action(const QString& name) const { return findChild<QAction*>(name); }

void TfrmMain::BuildMenus() {
    auto add = [this](QMenu* menu, const QString& name, const QString& caption, auto slot) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    add(file, "actFileOpen", "Open", [this] { FileOpen(true); })->setShortcut(QKeySequence("Ctrl+O"));
    QAction* net = add(file, "actGetNetparcels", "Netparcels", [] {});
    net->setEnabled(false);
    net->setToolTip("The document server is not available in this build.");
    file->addSeparator();
    add(file, "mnuFileSave", "Save", [this] { FileSave(true); });
    add(file, "actFileSaveAs", "Save As", [this] { FileSaveAs(); });
    add(file, "actSaveSelected", "Save Selected", [this] { SaveSelected(); });
    add(file, "actAttachDocs", "Attach file", [this] { AttachDocs(); });
    file->addSeparator();
    for (auto [name, caption] : {std::pair{"actPrintAll", "Print All"}, {"actPrintSelected", "Print Selected"},
                                 {"actPrintChanged", "Print Changed"}, {"actPrintRemaining", "Print Remaining"},
                                 {"mnuPrintSelectprinter", "Printer &Setup"}}) {
        QAction* a = add(file, name, caption, [this] { PrintSeam(); });
        a->setToolTip(kPrintSeamHint);
    }
    file->addSeparator();
    add(file, "actCloseAllPages", "Close All Pages", [this] { CloseAnyOpenForms(); });
    add(file, "actCloseFolioview", "Close Folioview", [this] {
        CloseAnyOpenForms();
        close();
    });

    QMenu* view = menuBar()->addMenu("&View");
    add(view, "actViewSelected", "View Selected",
        [this] { ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL); });
    add(view, "actViewFirst", "View All", [this] {
        if (QTreeWidgetItem* first = NextNode(RootNode())) {
            fTree->clearSelection();
            first->setSelected(true);
            ProcessSelectedNodes(TWhatToDo::ViewIt, TStoredFormat::PCL);
        }
    });
    add(view, "actShowDocSetErrors", "Show errors", [this] { ShowDocSetErrors(); });
    add(view, "actShowErrorReport", "Show Error Report", [this] { ShowErrorReport(); });

    QMenu* mail = menuBar()->addMenu("&Email");
    for (auto [name, caption] : {std::pair{"actEmail", "Email All"}, {"actEmailSelected", "Email Selected"},
                                 {"actEmailChanged", "Email Changed"}, {"actEmaileSign", "Email eSign"}}) {
        QAction* a = add(mail, name, caption, [] {});
        a->setEnabled(false);
        a->setToolTip("E-mail goes through the document server, which is not available in this build.");
    }
    QMenu* tools = menuBar()->addMenu("&Tools");
    QAction* auth = add(tools, "actAuthenticate", "Authenticate", [this] { Authenticate(); });
    auth->setToolTip("Log in to the document server.");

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
        if (QTreeWidgetItem* first = NextNode(RootNode()))
            fTree->setCurrentItem(first);
        fTree->selectAll();
    });
    addAction(all);

    fNodeMenu = new QMenu(this);
    fDeleteAction = fNodeMenu->addAction("&Delete ");
    fDeleteAction->setObjectName("mnuDeleteform");
    connect(fDeleteAction, &QAction::triggered, this,
            [this] { ProcessSelectedNodes(TWhatToDo::DeleteIt, TStoredFormat::PCL); });
    fNodeMenu->addAction(Action("actViewSelected"));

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
    QAction* print = Action("actPrintAll");
    print->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    bar->addAction(print);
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
    const int widths[8] = {22, 22, 80, 100, 100, 100, 140, 110};
    for (int i = 0; i < 8; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("StatusPanel%1").arg(i));
        label->setMinimumWidth(widths[i]);
        label->installEventFilter(this);
        statusBar()->addWidget(label, i == 6 ? 1 : 0);
        fPanels.push_back(label);
    }
}

QString TfrmMain::StatusPanelText(int index) const { return fPanels.at(size_t(index))->text(); }
QString TfrmMain::StatusPanelHint(int index) const { return fPanels.at(size_t(index))->toolTip(); }

QIcon TfrmMain::ImageIcon(int image, const TDocSetForm* form) const {
    QStyle* s = style();
    if (image == TreeImage::Attachment) {
        QFileIconProvider provider;
        const QString name = form && form->NumberofPages() > 0 ? form->Page(0)->fstamp->fname : QString();
        const QIcon icon = provider.icon(QFileInfo(FileNamePart(name)));
        // Desktops without an icon theme have none for the file's type.
        return icon.isNull() || icon.availableSizes().isEmpty() ? s->standardIcon(QStyle::SP_FileLinkIcon) : icon;
    }
    switch (image % TreeImage::CanAnnotate) {
    case TreeImage::Root: return s->standardIcon(QStyle::SP_DirHomeIcon);
    case TreeImage::Group: return s->standardIcon(QStyle::SP_DirIcon);
    case TreeImage::MultiPage: return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    case TreeImage::Annotated: return s->standardIcon(QStyle::SP_FileDialogInfoView);
    default: return s->standardIcon(QStyle::SP_FileIcon);
    }
}

QTreeWidgetItem* TfrmMain::MakeItem(TTreeItem& item) {
    auto* node = new QTreeWidgetItem(QStringList(item.text));
    if (item.image == TreeImage::Attachment) {
        node->setIcon(0, ImageIcon(item.image, item.info ? item.info->fForm : nullptr));
    } else {
        // Icons are shared: a package has thousands of nodes and a handful of images.
        auto cached = fIconCache.find(item.image);
        if (cached == fIconCache.end())
            cached = fIconCache.emplace(item.image, ImageIcon(item.image, nullptr)).first;
        node->setIcon(0, cached->second);
    }
    node->setData(0, Qt::UserRole + 1, item.image);
    if (item.info) {
        node->setData(0, Qt::UserRole, QVariant::fromValue<void*>(item.info.get()));
        if (item.info->fNodeType == ntAttachment)
            node->setFlags(node->flags() | Qt::ItemIsEditable);
        fInfos.push_back(std::move(item.info));
    }
    if (!fMetrics)
        fMetrics = std::make_unique<QFontMetrics>(fTree->font());
    fMaxDescriptionLength = std::max(fMaxDescriptionLength, fMetrics->horizontalAdvance(item.text));
    QList<QTreeWidgetItem*> children;
    children.reserve(qsizetype(item.children.size()));
    for (TTreeItem& child : item.children)
        children << MakeItem(child);
    node->addChildren(children);
    return node;
}

QTreeWidgetItem* TfrmMain::RootNode() const { return fTree->topLevelItemCount() ? fTree->topLevelItem(0) : nullptr; }

void TfrmMain::DestroyTree(bool CreateNewShflet) {
    const QSignalBlocker block(fTree);
    fTree->clear();
    fInfos.clear();
    fDocSet.reset();
    if (CreateNewShflet)
        fDocSet = std::make_unique<TSheaflet>();
    fTreeIsLoaded = false;
    fUserChangedOrder = false;
    fMaxDescriptionLength = 0;
}

void TfrmMain::LoadTree(TQXRMemoryStream* aStream) {
    fTreeIsLoaded = false;
    {
        const QSignalBlocker block(fTree);
        fTree->clear();
        fInfos.clear();
    }
    if (!aStream || aStream->Size() <= 1)
        return;
    const QByteArray bytes = aStream->Bytes();
    std::unique_ptr<TDocSet> set;
    try {
        if (bytes.at(0) == 27) {
            auto q = std::make_unique<TQuirebook>();
            aStream->SetPosition(0);
            q->LoadFromStream(*aStream);
            q->ProcessFormList();
            set = std::move(q);
        } else {
            auto s = std::make_unique<TSheaflet>();
            if (!s->parseSheaflet(*aStream))
                throw EFolioError("not a package");
            set = std::move(s);
        }
    } catch (const std::exception&) {
        fDocSet.reset();
        ViewPCLFile(fFileNameToOpen);
        return;
    }
    fDocSet = std::move(set);
    fDocSet->fUploadStatus = -1;
    if (!fDocSet->fworksheetNumber.isEmpty()) {
        try {
            fDocSet->CheckFormsThatHaveChanged(GetShfletHistoryDir());
        } catch (const std::exception& e) {
            LogLine(QString("Main : change check failed: ") + e.what());
        }
    }
    if (!fDocSet->fPlanCode.isEmpty() && !fDocSet->fPlanCodeOrder.isEmpty())
        fDocSet->ReorderForms();
    fDocSet->fFileName = fDiskFileName;
    fTreeIsLoaded = true;

    const QSignalBlocker block(fTree);
    fMaxDescriptionLength = 0;
    auto* root = new QTreeWidgetItem(QStringList(RootText(*fDocSet)));
    root->setIcon(0, ImageIcon(TreeImage::Root, nullptr));
    std::vector<TTreeItem> items = BuildTreeItems(*fDocSet);
    QList<QTreeWidgetItem*> topLevel{root};
    QList<QTreeWidgetItem*> forms;
    for (TTreeItem& item : items) {
        if (item.info && item.info->fNodeType == ntAttachment)
            topLevel << MakeItem(item);
        else
            forms << MakeItem(item);
    }
    // Children go in before the root joins the tree, so the view is told once.
    root->addChildren(forms);
    fTree->addTopLevelItems(topLevel);
    root->setExpanded(true);
    fTree->scrollToItem(root);
    RefreshNodePainting();
    fTree->setCurrentItem(root);
    root->setSelected(true);
    AdjustFormHeight();
    SetStatusBar();
    CheckOptionsAvailable();
}

bool TfrmMain::LoadFile(const QString& fileNameToLoad) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CloseAnyOpenForms();
    DestroyTree();
    bool loaded = false;
    try {
        if (QFileInfo::exists(fileNameToLoad)) {
            QFile f(fileNameToLoad);
            if (!f.open(QIODevice::ReadOnly))
                throw EFolioError("Cannot read " + fileNameToLoad);
            TQXRMemoryStream stream(f.readAll());
            fFileNameToOpen = fileNameToLoad;
            const bool readOnly = IsFileReadOnly(fileNameToLoad, true, true);
            fDiskFileName = fileNameToLoad;
            LoadTree(&stream);
            fTree->setFocus();
            SetStatusBar();
            SetCaptionAndPosition();
            if (readOnly)
                setWindowTitle(windowTitle() + " (Read-only)");
            loaded = fTreeIsLoaded;
        } else {
            ShowMessageBox(fileNameToLoad + " does not exist", TMessageKind::Information);
        }
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowMessageBox(QString::fromUtf8(e.what()), TMessageKind::Error);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return loaded;
}

void TfrmMain::SetCaptionAndPosition() {
    int n = SwitchIntValue("/Instance");
    if (n < 0)
        n = 0;
    QString caption = "Folioview";
    QString title = "Folioview";
    if (fDocSet && fTreeIsLoaded) {
        QTreeWidgetItem* second = NextNode(RootNode());
        const TInfo* info = NodeInfo(second);
        const QString borrower = info && info->fForm ? info->fForm->fBorrowerName : QString();
        caption = "Folioview - " + borrower;
        if (!borrower.trimmed().isEmpty())
            title = borrower;
    }
    setWindowTitle(caption);
    QApplication::setApplicationDisplayName(title);
    if (n > 0)
        move(n * 20 - 10, n * 30 - 20);
}

void TfrmMain::StartUp() {
    LogLine("Main : On create; start");
    SendToPrinter = true;
    LogLine("Main : Load customer icon");
    AutoResizeHeight = true;
    LogLine("Main : get program path");
    const QString first = FirstArgument();
    if (ExtensionOf(first) == "SHF")
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    move(10, 10);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::setApplicationDisplayName("Folioview");
    setWindowTitle(QString("Folioview v") + kVersion);
    LogLine("Main : create errors form");
    LogLine("Main : create options form");
    LogLine("Main : create printer dialog form");
    LogLine("Main : create message form");
    LogLine("Main : create message form 0K");
    LogLine("Main : create message form 0K");
    LogLine("Main : create frmDownload form");
    // Update results reported by the updater; the update check itself needs the document server.
    if (SwitchPresent("/UPDATE=S")) {
        LogLine("/Update=S");
        SetDateLastCheckedForUpdates(Now().toString("MM/dd/yyyy"));
        ShowMessageBox("Folioview has been successfully updated.", TMessageKind::Information);
    } else if (SwitchPresent("/UPDATE=F")) {
        ShowMessageBox("Folioview has NOT been updated.  This may\nbe due to someone else running the program, "
                       "the file\nis write protected or an attempt was made to patch\nthe program with an invalid "
                       "patch.",
                       TMessageKind::Error);
    } else {
        LogLine("About to check for available updates");
    }
    LogLine("Main : clear tree");
    DestroyTree();
    fFileNameToOpen = first;
    LogLine("Main : create tmp stream");
    TQXRMemoryStream stream;
    if (!fFileNameToOpen.trimmed().isEmpty()) {
        const QString ext = ExtensionOf(fFileNameToOpen);
        if ((ext == "QRB" || ext == "SHF") && !QFileInfo::exists(fFileNameToOpen))
            ShowMessageBox("File : " + fFileNameToOpen + "\ndoes not exist", TMessageKind::Information);
    }
    LogLine("Main : show loading message");
    bool readOnly = false;
    if (!first.isEmpty() && QFileInfo(first).isFile()) {
        QFile f(first);
        if (f.open(QIODevice::ReadOnly))
            stream.SetBytes(f.readAll());
        LogLine("Main : check read-only");
        readOnly = IsFileReadOnly(first, true, true);
        LogLine("Main : Shflet.SetCurrentFileName");
        fDiskFileName = first;
    }
    if (!first.isEmpty() && QFileInfo(first).suffix().isEmpty())
        fDiskFileName = first;
    AdditionalTreeHeight = statusBar()->sizeHint().height() + 110;
    LogLine("Main : Shflet.LoadTree");
    LoadTree(&stream);
    fTree->setFocus();
    LogLine("Main : Shflet.ReportAnyShfletErrors");
    LogLine("Main : Set tree options");
    LogLine("Main : Adjust tree height");
    SetStatusBar();
    QApplication::restoreOverrideCursor();
    PrinterHasBeenSet = GetPrinterDlg() == 2;
    LogLine("Main : On create; end");
    SetCaptionAndPosition();
    if (readOnly)
        setWindowTitle(windowTitle() + " (Read-only)");
}

QList<QTreeWidgetItem*> TfrmMain::SelectedNodes() const {
    // In tree order, as the selection is walked.
    QList<QTreeWidgetItem*> result;
    for (QTreeWidgetItem* n = RootNode(); n; n = NextNode(n))
        if (n->isSelected())
            result << n;
    return result;
}

bool TfrmMain::IsAFormNode(QTreeWidgetItem* aNode) const {
    if (!aNode)
        return false;
    if (aNode->parent() == RootNode() && aNode->parent())
        return true;
    return !aNode->parent() && aNode != RootNode() && aNode->childCount() == 0;
}

bool TfrmMain::ThisNodeIsOnBranch(QTreeWidgetItem* CurrentNode, QTreeWidgetItem* Node) {
    for (QTreeWidgetItem* n = Node; n; n = n->parent())
        if (n == CurrentNode)
            return true;
    return false;
}

bool TfrmMain::AllSelectedItemsAreONLYForms(bool DeletedForm) {
    const auto nodes = SelectedNodes();
    if (nodes.isEmpty())
        return false;
    for (QTreeWidgetItem* n : nodes) {
        const TInfo* info = NodeInfo(n);
        if (!info || !info->fForm || info->fForm->fDeleted == DeletedForm || !IsAFormNode(n))
            return false;
    }
    return true;
}

bool TfrmMain::AllSelectedItemsAreANYTHING(bool) {
    const auto nodes = SelectedNodes();
    if (nodes.isEmpty())
        return false;
    for (QTreeWidgetItem* n : nodes) {
        const TInfo* info = NodeInfo(n);
        if (!info || !info->fForm || info->fForm->fDeleted)
            return false;
    }
    return true;
}

void TfrmMain::SelectDocSetForms(TSaveType aType) {
    if (!fDocSet)
        return;
    fDocSet->ClearSelectedForms();
    if (aType == stSelected) {
        GetNumberOfPagesSelected();
        return;
    }
    for (auto& item : fDocSet->fForms)
        if (!item.object->fDeleted)
            item.object->fSelected = aType == stALL || item.object->fChanged;
}

int TfrmMain::GetNumberOfPagesSelected() {
    if (!fDocSet)
        return 0;
    int pages = 0;
    const auto nodes = SelectedNodes();
    for (QTreeWidgetItem* n : nodes) {
        if (n == RootNode()) {
            return fDocSet->TotalPageCount();
        }
        const TInfo* info = NodeInfo(n);
        if (!info || !info->fForm)
            continue;
        if (info->fNodeType == ntMultipleBorrower) {
            for (int i = 0; i < n->childCount(); ++i)
                if (const TInfo* c = NodeInfo(n->child(i))) {
                    c->fForm->fSelected = true;
                    pages += c->fForm->fDeleted ? 0 : c->fForm->NumberofPages();
                }
            continue;
        }
        info->fForm->fSelected = true;
        if (info->fForm->fDeleted)
            continue;
        pages += info->fNodeType == ntPage ? 1 : std::max(1, info->fForm->NumberofPages());
    }
    return pages;
}

void TfrmMain::SetStatusBar() {
    TStatusInputs in;
    in.set = fTreeIsLoaded ? fDocSet.get() : nullptr;
    in.online = false;
    in.multiUser = false;
    in.selectedPages = fTreeIsLoaded ? GetNumberOfPagesSelected() : 0;
    in.additionalCopies = GetAdditionalCopies();
    const auto panels = StatusPanels(in);
    const QStyle::StandardPixmap images[10] = {
        QStyle::SP_FileIcon,          QStyle::SP_FileIcon,           QStyle::SP_MessageBoxCritical,
        QStyle::SP_DialogApplyButton, QStyle::SP_BrowserReload,      QStyle::SP_DialogSaveButton,
        QStyle::SP_MessageBoxWarning, QStyle::SP_ArrowUp,            QStyle::SP_DialogYesButton,
        QStyle::SP_MessageBoxWarning};
    for (size_t i = 0; i < panels.size(); ++i) {
        QLabel* label = fPanels[i];
        const TStatusPanel& p = panels[i];
        if (p.image >= 0 && p.text.isEmpty() && i == 0 && in.set)
            label->setPixmap(style()->standardIcon(images[p.image]).pixmap(16, 16));
        else if (i == 0)
            label->setPixmap(QPixmap());
        if (i != 0)
            label->setText(p.text);
        label->setToolTip(p.hint);
        if (p.width >= 0) {
            label->setMinimumWidth(p.width);
            label->setVisible(p.width > 0);
        }
    }
    statusBar()->setToolTip(fDocSet ? fDocSet->fFileName : QString());
    if (QAction* close = Action("btnClose"))
        close->setToolTip(ThereAreOpenPages() ? "Close All Pages" : "Close Folioview");
    updateHTMLStatusBar();
}

void TfrmMain::updateHTMLStatusBar() {
    const bool root = fTree->currentItem() == RootNode() && RootNode();
    fTree->setToolTip(root ? "Select Print all to print your documents"
                           : "Press [CTRL] and Click to select multiple forms");
}

void TfrmMain::CheckOptionsAvailable() {
    try {
        const bool loaded = fTreeIsLoaded && fDocSet;
        const auto nodes = SelectedNodes();
        auto enable = [this](const char* name, bool on) {
            if (QAction* a = Action(name))
                a->setEnabled(on);
        };
        bool viewOk = false;
        if (loaded && !nodes.isEmpty()) {
            viewOk = true;
            for (QTreeWidgetItem* n : nodes) {
                const TInfo* info = NodeInfo(n);
                if (!info || !info->fForm || info->fForm->fDeleted)
                    viewOk = false;
            }
            if (nodes.first() == RootNode())
                viewOk = true;
        }
        enable("actViewSelected", viewOk);
        enable("actViewFirst", viewOk);
        enable("actShowDocSetErrors", loaded && fDocSet->HasErrors());
        enable("actShowErrorReport", loaded);
        enable("mnuFileSave", loaded && (fDocSet->fIsDirty || fUserChangedOrder));
        const bool formsOnly = AllSelectedItemsAreONLYForms(true);
        enable("actFileSaveAs", loaded && UserHasPermission(TPermissions::SaveAs) &&
                                    ((!nodes.isEmpty() && nodes.first() == RootNode()) || formsOnly));
        enable("actSaveSelected", loaded && UserHasPermission(TPermissions::EmailSelected) && formsOnly);
        enable("actAttachDocs", loaded);
        // Printing is a seam until the print module is in: present, disabled, with a hint.
        for (const char* name : {"actPrintAll", "actPrintSelected", "actPrintChanged", "actPrintRemaining",
                                 "mnuPrintSelectprinter"})
            enable(name, false);
        const bool allForms = AllSelectedItemsAreONLYForms(true);
        const bool allDeleted = AllSelectedItemsAreONLYForms(false);
        fDeleteAction->setEnabled(loaded && !fDocSet->fLocked && (allForms || allDeleted));
        const TInfo* first = nodes.isEmpty() ? nullptr : NodeInfo(nodes.first());
        fDeleteAction->setText(first && first->fForm && first->fForm->fDeleted ? "&Undelete " : "&Delete ");
    } catch (...) {
        // Enabling never stops the window.
    }
}

void TfrmMain::RefreshNodePainting() {
    const bool locked = fDocSet && fDocSet->fLocked;
    for (QTreeWidgetItem* n = RootNode(); n; n = NextNode(n)) {
        const TInfo* info = NodeInfo(n);
        if (!info || !info->fForm || info->fNodeType == ntPage)
            continue;
        QFont font = fTree->font();
        const TDocSetForm* form = info->fForm;
        bool deleted = form->fDeleted;
        bool changed = form->fChanged;
        if (info->fNodeType == ntMultipleBorrower) {
            deleted = n->childCount() > 0;
            changed = false;
            for (int i = 0; i < n->childCount(); ++i)
                if (const TInfo* c = NodeInfo(n->child(i))) {
                    deleted = deleted && c->fForm->fDeleted;
                    changed = changed || c->fForm->fChanged;
                }
        }
        font.setStrikeOut(deleted);
        font.setBold(changed && deleted && locked);
        n->setFont(0, font);
        n->setForeground(0, changed ? QBrush(QColor(255, 0, 0)) : QBrush());
    }
}

void TfrmMain::AdjustFormHeight() {
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const int maxHeight = std::max(minimumHeight(), screen->availableGeometry().bottom() - y());
    setMaximumHeight(maxHeight);
    if (AutoResizeHeight && fTreeIsLoaded) {
        int visible = 0;
        for (QTreeWidgetItem* n = RootNode(); n; n = fTree->itemBelow(n))
            ++visible;
        const int treeHeight = visible * (QFontMetrics(fTree->font()).height() + 3);
        const int height = treeHeight + statusBar()->sizeHint().height() + fHelpLine->sizeHint().height() +
                           menuBar()->sizeHint().height() + 40 + 100;
        const int width = fMaxDescriptionLength >= 370 ? fMaxDescriptionLength + 150 : 520;
        resize(std::max(width, minimumWidth()), std::min(height, maxHeight));
    }
}

QTreeWidgetItem* TfrmMain::FirstLeaf(QTreeWidgetItem* node) const {
    while (node && node->childCount() > 0)
        node = node->child(0);
    return node;
}

void TfrmMain::ProcessSelectedNodes(TWhatToDo WhatToDo, TStoredFormat Format) {
    auto nodes = SelectedNodes();
    if (nodes.isEmpty() || !fDocSet)
        return;
    if (nodes.first() == RootNode()) {
        if (nodes.size() > 1)
            return;
        nodes = {NextNode(RootNode())};
        if (!nodes.first())
            return;
    }
    bool changedSomething = false;
    for (QTreeWidgetItem* node : nodes) {
        const TInfo* info = NodeInfo(node);
        switch (WhatToDo) {
        case TWhatToDo::PrintIt: PrinterHasBeenSet = true; break;
        case TWhatToDo::DeleteIt: {
            if (!info || !info->fForm)
                break;
            if (IsAttachmentForm(info->fForm)) {
                if (!fDocSet->fAuthenticated && !Authenticate())
                    return;
                info->fForm->fIsDirty = true;
            }
            fDocSet->fIsDirty = true;
            if (fDocSet->fLocked)
                break;
            const bool newValue = !info->fForm->fDeleted;
            for (QTreeWidgetItem* n = node; n && ThisNodeIsOnBranch(node, n); n = NextNode(n))
                if (const TInfo* i = NodeInfo(n); i && i->fForm) {
                    i->fForm->fDeleted = newValue;
                    i->fForm->fIsDirty = true;
                }
            changedSomething = true;
            break;
        }
        default: ProcessLeafNode(FirstLeaf(node), WhatToDo, Format); break;
        }
    }
    if (WhatToDo == TWhatToDo::DeleteIt) {
        Q_UNUSED(changedSomething);
        RefreshNodePainting();
        SetStatusBar();
        CheckOptionsAvailable();
    }
    if (GetPrinterDlg() == 0)
        PrinterHasBeenSet = false;
}

void TfrmMain::ProcessLeafNode(QTreeWidgetItem* Node, TWhatToDo WhatToDo, TStoredFormat) {
    if (WhatToDo != TWhatToDo::ViewIt || !fDocSet)
        return;
    TInfo* info = NodeInfo(Node);
    if (!info || !info->fForm)
        return;
    if (info->fForm->fDeleted) {
        FatalErrorsExist = true;
        return;
    }
    try {
        if (IsAttachmentForm(info->fForm)) {
            if (info->fForm->NumberofPages() == 0 || info->fForm->Page(0)->fstamp->fname.isEmpty())
                return;
            const TDocSetPage* page = info->fForm->Page(0);
            const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                     .filePath(FileNamePart(page->fstamp->fname));
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(page->fpclData->Bytes()) < 0)
                throw EFolioError("Cannot write " + path);
            out.close();
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
                ShowMessageBox("ShellExecute error : The file could not be opened..0\n" + path,
                               TMessageKind::Error);
            return;
        }
        auto* page = new TPageForm(this);
        if (Node->data(0, Qt::UserRole + 2).isNull()) {
            Node->setData(0, Qt::UserRole + 2, TreeImage::Viewed);
        }
        page->fFirstNodeInTree = RootNode();
        page->fLastNodeInTree = fTree->topLevelItem(fTree->topLevelItemCount() - 1);
        while (page->fLastNodeInTree && page->fLastNodeInTree->childCount() > 0)
            page->fLastNodeInTree = page->fLastNodeInTree->child(page->fLastNodeInTree->childCount() - 1);
        page->fDocSet = fDocSet.get();
        page->fSaveSet = [this] { return FileSave(false); };
        page->fAuthenticate = [this] { return Authenticate(); };
        fPages.push_back(page);
        page->View(Node);
        page->show();
    } catch (const std::exception& e) {
        ShowMessageBox(QString::fromUtf8(e.what()), TMessageKind::Error);
    }
}

void TfrmMain::PageViewerClosed(TPageForm* page) {
    std::erase(fPages, page);
}

void TfrmMain::CloseAnyOpenForms() {
    const auto pages = fPages;
    for (TPageForm* p : pages)
        p->close();
    fPages.clear();
}

bool TfrmMain::CanDragNode(QTreeWidgetItem* node) const {
    if (!UserHasPermission(TPermissions::StackingOrder))
        return false;
    const TInfo* info = NodeInfo(node);
    return info && IsAFormNode(node);
}

bool TfrmMain::MoveFormNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    try {
        if (!fDocSet || !dragged || !target || dragged == target || !CanDragNode(dragged))
            return false;
        const TInfo* from = NodeInfo(dragged);
        const TInfo* to = NodeInfo(target);
        if (!from || !to || !IsAFormNode(target) || ThisNodeIsOnBranch(dragged, target))
            return false;
        const bool fromAttachment = from->fNodeType == ntAttachment;
        const bool toAttachment = to->fNodeType == ntAttachment;
        if (fromAttachment != toAttachment)
            return false;
        // The forms the dragged node stands for, in set order.
        std::vector<TDocSetForm*> moving;
        if (from->fNodeType == ntMultipleBorrower) {
            for (int i = 0; i < dragged->childCount(); ++i)
                moving.push_back(NodeInfo(dragged->child(i))->fForm);
        } else {
            moving.push_back(from->fForm);
        }
        TDocSetForm* before = to->fForm;
        if (to->fNodeType == ntMultipleBorrower && target->childCount() > 0)
            before = NodeInfo(target->child(0))->fForm;
        for (TDocSetForm* f : moving) {
            const int index = fDocSet->fForms.IndexOfObject(f);
            int dest = fDocSet->fForms.IndexOfObject(before);
            if (index < dest)
                --dest;
            fDocSet->fForms.Move(index, dest);
            ++dest;
            Q_UNUSED(dest);
        }
        // Keep group members in order after the first one moved.
        for (size_t k = 1; k < moving.size(); ++k) {
            const int prev = fDocSet->fForms.IndexOfObject(moving[k - 1]);
            const int cur = fDocSet->fForms.IndexOfObject(moving[k]);
            fDocSet->fForms.Move(cur, cur < prev ? prev : prev + 1);
        }
        // Move the tree node itself.
        QTreeWidgetItem* parent = target->parent();
        const QSignalBlocker block(fTree);
        QTreeWidgetItem* taken = dragged->parent() ? dragged->parent()->takeChild(dragged->parent()->indexOfChild(dragged))
                                                   : fTree->takeTopLevelItem(fTree->indexOfTopLevelItem(dragged));
        if (parent)
            parent->insertChild(parent->indexOfChild(target), taken);
        else
            fTree->insertTopLevelItem(fTree->indexOfTopLevelItem(target), taken);
        fTree->clearSelection();
        taken->setSelected(true);
        fTree->setCurrentItem(taken);
        fUserChangedOrder = true;
        CheckOptionsAvailable();
        return true;
    } catch (...) {
        return false;
    }
}

void TfrmMain::OnRename(QTreeWidgetItem* item, int) {
    TInfo* info = NodeInfo(item);
    if (!info || info->fNodeType != ntAttachment || fRenaming)
        return;
    fRenaming = true;
    if (!fDocSet->fAuthenticated && !Authenticate()) {
        item->setText(0, info->fForm->fDescription);
    } else {
        info->fForm->fDescription = item->text(0);
        info->fForm->fIsDirty = true;
        fDocSet->fIsDirty = true;
        SetStatusBar();
        CheckOptionsAvailable();
    }
    fRenaming = false;
}

void TfrmMain::OnNodeMenu(const QPoint& pos) {
    CheckOptionsAvailable();
    fNodeMenu->popup(fTree->viewport()->mapToGlobal(pos));
}

void TfrmMain::PrintSeam() {
    ShowMessageBox(kPrintSeamHint, TMessageKind::Information);
}

bool TfrmMain::Authenticate() {
    if (fDocSet && fDocSet->fAuthenticated)
        return true;
    ShowMessageBox("You cannot be authenticated: the document server is not available in this build.",
                   TMessageKind::Information);
    return false;
}

bool TfrmMain::AskSaveStackingOrder(bool ask) {
    if (!fDocSet || !fDocSet->fAuthenticated || !fUserChangedOrder ||
        !UserHasPermission(TPermissions::StackingOrder))
        return false;
    if (ask && !AskYesNo("You have changed the document order.  Save the order for this plan?"))
        return false;
    // The stacking-order file belongs to its own module; the order travels with the package.
    return true;
}

QStringList TfrmMain::ChooseFiles(const QString& kind, const QString& title, const QString& filter,
                                  const QString& defaultExt, int& filterIndex) {
    if (fChooser)
        return fChooser(kind, title, filter, defaultExt, filterIndex);
    // "Name|patterns|Name|patterns" to Qt's "Name (patterns);;..."
    const QStringList parts = filter.split(u'|');
    QStringList qtFilters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        qtFilters << parts[i] + " (" + patterns.simplified() + ")";
    }
    QFileDialog dialog(this, title);
    dialog.setNameFilters(qtFilters);
    dialog.setDefaultSuffix(defaultExt.section(u';', 0, 0).remove("*."));
    if (kind == "save") {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(kind == "openmany" ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    filterIndex = int(qtFilters.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles();
}

void TfrmMain::FileOpen(bool fromMenu) {
    QString name = fFileNameToOpen;
    if (fromMenu) {
        int index = 1;
        const QStringList chosen = ChooseFiles("open", "Open file", kOpenFilter,
                                               "*.qrb;*.dsp;*.shf;*.shz;*.pdf;*.lsr;*.dot;*.msc;*.aod;*.dsc;*.rid;*.qxr;*.not;*.xml",
                                               index);
        if (chosen.isEmpty())
            return;
        name = chosen.first();
    }
    fFileNameToOpen = name;
    switch (OpenActionFor(name)) {
    case TOpenAction::Nothing: break;
    case TOpenAction::Package:
        AskSaveStackingOrder(true);
        LoadFile(name);
        break;
    case TOpenAction::Pdf: OpenPdfFile(name); break;
    case TOpenAction::Unsupported:
        ShowMessageBox("Only PCL, PDF, QRB or SHF file types are supported", TMessageKind::Information);
        break;
    case TOpenAction::Viewer: ViewPCLFile(name); break;
    }
}

void TfrmMain::ViewPCLFile(const QString& FName) {
    if (FName.trimmed().isEmpty() || !QFileInfo(FName).isFile())
        return;
    auto* page = new TPageForm(this);
    const QString ext = ExtensionOf(FName);
    bool ok = false;
    if (ext == "TIF")
        ok = page->LoadTIFFFile(FName);
    else
        ok = page->LoadPCLFile(FName);
    if (!ok) {
        delete page;
        return;
    }
    page->DisableAnnotationButtons();
    page->setWindowTitle(FName);
    fPages.push_back(page);
    page->SizeTheForm();
    page->show();
}

bool TfrmMain::WriteSet(const QString& fileName, TSaveType type, bool sheaflet) {
    try {
        if (auto* q = dynamic_cast<TQuirebook*>(fDocSet.get()); q && !sheaflet) {
            q->SaveToFile(fileName, type, true, false);
            return true;
        }
        if (auto* s = dynamic_cast<TSheaflet*>(fDocSet.get()); s && sheaflet) {
            s->SaveToFile(fileName, type, true, false);
            return true;
        }
        // The other format: move the forms into a set of the wanted kind, write it, move them back.
        std::unique_ptr<TDocSet> other;
        if (sheaflet)
            other = std::make_unique<TSheaflet>();
        else
            other = std::make_unique<TQuirebook>();
        TDocSet& src = *fDocSet;
        other->fworksheetNumber = src.fworksheetNumber;
        other->fPlanCode = src.fPlanCode;
        other->fPackageType = src.fPackageType;
        other->flenderName = src.flenderName;
        other->flenderNumber = src.flenderNumber;
        other->fName = src.fName;
        other->fcreatedBy = src.fcreatedBy;
        other->fversion = src.fversion;
        other->fnetparcelscode = src.fnetparcelscode;
        other->ffromName = src.ffromName;
        other->fBorrowerList = src.fBorrowerList;
        other->fPackageBarcodeType = src.fPackageBarcodeType;
        other->fPackageBarcodeFormula = src.fPackageBarcodeFormula;
        other->fPackageBarcodePages = src.fPackageBarcodePages;
        other->fEmbeddedBarcodes = src.fEmbeddedBarcodes;
        while (src.fForms.Count() > 0) {
            const QString key = src.fForms.Strings(0);
            other->fForms.Add(key, src.fForms.Extract(0));
        }
        struct TGiveBack {
            TDocSet& from;
            TDocSet& to;
            ~TGiveBack() {
                while (from.fForms.Count() > 0) {
                    const QString key = from.fForms.Strings(0);
                    to.fForms.Add(key, from.fForms.Extract(0));
                }
            }
        } giveBack{*other, src};
        if (auto* q = dynamic_cast<TQuirebook*>(other.get()))
            q->SaveToFile(fileName, type, true, false);
        else
            static_cast<TSheaflet*>(other.get())->SaveToFile(fileName, type, true, false);
        return true;
    } catch (const std::exception& e) {
        ShowMessageBox(QString::fromUtf8(e.what()), TMessageKind::Error);
        return false;
    }
}

bool TfrmMain::FileSave(bool fromMenu) {
    if (!fDocSet)
        return false;
    if (fDocSet->fIsDirty && !fDocSet->fCanAnnotateSome && !fDocSet->fAuthenticated && !Authenticate())
        return false;
    AskSaveStackingOrder(fromMenu);
    const bool sheaflet = dynamic_cast<TSheaflet*>(fDocSet.get()) != nullptr;
    if (!WriteSet(fDocSet->fFileName, stALL, sheaflet))
        return false;
    fDocSet->fIsDirty = false;
    fUserChangedOrder = false;
    if (!fDocSet->fworksheetNumber.isEmpty()) {
        try {
            fDocSet->CheckFormsThatHaveChanged(GetShfletHistoryDir());
        } catch (const std::exception& e) {
            LogLine(QString("Main : change check failed: ") + e.what());
        }
    }
    SetStatusBar();
    CheckOptionsAvailable();
    return true;
}

static QString ForceExtension(const QString& name, const QString& ext) {
    const QFileInfo info(name);
    if (info.suffix().compare(ext, Qt::CaseInsensitive) == 0)
        return name;
    return info.path() + "/" + info.completeBaseName() + "." + ext.toLower();
}

QString TfrmMain::ChooseSaveName(const QString& caption, const QString& extensions) {
    int index = 1;
    const QStringList chosen = ChooseFiles("save", caption, kSaveFilter, extensions, index);
    if (chosen.isEmpty())
        return QString();
    QString name = chosen.first();
    // The filter chosen decides the format when the name does not.
    if (index >= 1 && index <= 3)
        name = ForceExtension(name, QStringList{"QRB", "SHF", "PDF"}[index - 1]);
    if (QFileInfo::exists(name) && !AskYesNo(name + " exists? Overwrite it?"))
        return QString();
    return name;
}

void TfrmMain::FileSaveAs() {
    if (!fDocSet)
        return;
    if (fDocSet->fIsDirty && !fDocSet->fCanAnnotateSome && !fDocSet->fAuthenticated && !Authenticate())
        return;
    const QString name = ChooseSaveName("Save As", "qrb");
    if (name.isEmpty())
        return;
    const QString ext = ExtensionOf(name);
    if (ext == "PDF") {
        SaveAsPDF(name, false);
        return;
    }
    if (ext != "QRB" && ext != "SHF")
        return;
    AskSaveStackingOrder(true);
    if (ext == "SHF" &&
        !AskYesNo("Some folioview features are not supported in this format.  Do you wish to continute?"))
        return;
    if (!WriteSet(name, stALL, ext == "SHF"))
        return;
    if (AskYesNo("Reload the tree with the just saved shflet?"))
        LoadFile(name);
}

QStringList TfrmMain::DeletedSelectedDescriptions() const {
    QStringList result;
    auto nodes = SelectedNodes();
    if (nodes.isEmpty())
        return result;
    if (nodes.first() == RootNode()) {
        if (nodes.size() > 1)
            return result;
        for (QTreeWidgetItem* n = NextNode(RootNode()); n; n = NextNode(n))
            if (const TInfo* i = NodeInfo(n); i && i->fForm && i->fForm->fDeleted)
                result << i->fForm->fDescription;
        return result;
    }
    for (QTreeWidgetItem* node : nodes)
        for (QTreeWidgetItem* n = node; n && ThisNodeIsOnBranch(node, n); n = NextNode(n))
            if (const TInfo* i = NodeInfo(n); i && i->fForm && i->fForm->fDeleted)
                result << i->fForm->fDescription;
    return result;
}

bool TfrmMain::SaveAsPDF(const QString& fileName, bool selectedOnly) {
    if (!fDocSet || !ConverterAvailable())
        return false;
    TPrintTree tree = TPrintTree::FromDocSet(*fDocSet);
    if (selectedOnly) {
        // The forms of the selected nodes, each by its own node (a group by its borrowers).
        GetNumberOfPagesSelected();
        for (TPrintTreeNode& node : tree.nodes) {
            const TDocSetForm* form = node.info.fForm;
            if (!node.hasData || !form || !form->fSelected || node.info.fNodeType == ntMultipleBorrower)
                continue;
            const bool parentSame = node.parent >= 0 && tree.nodes[size_t(node.parent)].info.fForm == form &&
                                    tree.nodes[size_t(node.parent)].info.fNodeType != ntMultipleBorrower;
            node.selected = !parentSame;
        }
    }
    TPrintRunOptions options;
    options.whatToPrint = selectedOnly ? TWhatToPrint::Selected : TWhatToPrint::All;
    options.formNames = PrintFormNamesOption();
    options.barCodes = BarCodeOption();
    options.allOnLegal = GetPrintAllOnLegal() != 0;
    options.letterTray = GetLetterTray();
    options.legalTray = GetLegalTray();
    options.outputAsPdf = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QByteArray pcl;
    try {
        pcl = GetPCLToCreatePDF(*fDocSet, tree, options, selectedOnly, false);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowMessageBox(QString::fromUtf8(e.what()), TMessageKind::Error);
        return false;
    }
    QApplication::restoreOverrideCursor();
    if (pcl.isEmpty())
        return false;
    return ConvertPCLStringToPDF(pcl, fileName).written;
}

void TfrmMain::SaveSelected() {
    FatalErrorsExist = false;
    if (!fDocSet)
        return;
    if (SelectedNodes().isEmpty()) {
        ShowMessageBox("No forms selected.", TMessageKind::Information);
        return;
    }
    const QStringList deleted = DeletedSelectedDescriptions();
    if (!deleted.isEmpty()) {
        ShowMessageBox(DeletedFormsMessage(deleted, "Nothing will be saved."), TMessageKind::Information);
        return;
    }
    const QString name = ChooseSaveName("Save selected as", "qrb;shf;pdf");
    if (name.isEmpty())
        return;
    SelectDocSetForms(stSelected);
    const QString ext = ExtensionOf(name);
    if (ext == "QRB" || ext == "SHF")
        WriteSet(name, stSelected, ext == "SHF");
    else if (ext == "PDF")
        SaveAsPDF(name, true);
    else
        ShowMessageBox("unknown file type to save", TMessageKind::Information);
}

void TfrmMain::AttachFile(const QString& path) {
    if (!fDocSet) {
        ShowMessageBox("A document must be loaded before you can attach additional documents.",
                       TMessageKind::Information);
        return;
    }
    const QString refusal = AttachmentRefusal(path);
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, TMessageKind::Information);
        return;
    }
    if (!fDocSet->fAuthenticated && !Authenticate())
        return;
    AutoResizeHeight = false;
    try {
        bool refreshed = false;
        TDocSetForm* form = AttachFileToSet(*fDocSet, path, refreshed);
        if (refreshed) {
            ShowMessageBox(form->fDescription + " attachment refreshed", TMessageKind::Information);
        } else {
            TTreeItem item = AttachmentItem(form);
            const QSignalBlocker block(fTree);
            fTree->addTopLevelItem(MakeItem(item));
        }
        SetStatusBar();
        CheckOptionsAvailable();
    } catch (const std::exception& e) {
        ShowMessageBox(QString::fromUtf8(e.what()), TMessageKind::Error);
    }
}

void TfrmMain::AttachDocs() {
    int index = 1;
    const QStringList files = ChooseFiles("openmany", "Open file", kAttachFilter, kAttachFilter, index);
    for (const QString& f : files)
        AttachFile(f);
}

void TfrmMain::ShowErrorReport() {
    if (!fDocSet) {
        ShowMessageBox("no DocSet loaded", TMessageKind::Information);
        return;
    }
    if (fDocSet->MissingList().IsEmpty()) {
        ShowMessageBox("No errors to report", TMessageKind::Information);
        return;
    }
    QStringList lines;
    for (const auto& m : fDocSet->MissingList())
        lines << m.text;
    frmErrors->ShowReport("Missing forms", lines, false);
}

void TfrmMain::ShowDocSetErrors() {
    if (!fDocSet)
        return;
    if (fDocSet->ErrorList().IsEmpty()) {
        ShowMessageBox("No errors/warnings detected.", TMessageKind::Information);
        return;
    }
    frmErrors->ShowReport("DocSet errors and/or warnings", DocSetErrorsReport(*fDocSet).split(u'\n'), false);
}

void TfrmMain::ShowXMLFormlist() {
    if (!fDocSet)
        return;
    frmErrors->ShowReport("DocSet XML", fDocSet->fXMLFormlist, true);
}

void TfrmMain::StatusBarDoubleClick(int x) {
    if (x <= 21) {
        if (fDocSet && fDocSet->MissingList().Count() > 1)
            ShowErrorReport();
        if (fDocSet && fDocSet->HasErrors())
            ShowDocSetErrors();
        return;
    }
    // The server's request/response log arrives with the server module; until then there is none.
    frmErrors->ShowReport("Last Request/Response Log", {"There is no request/response log yet"}, true);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (!fPanels.empty() && watched == fPanels[0]) {
        if (event->type() == QEvent::Enter)
            statusBar()->setToolTip(ErrorsHint(fDocSet.get()));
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
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        fprinting = false;
        LogLine("Main : On Activate");
        LogLine("Main : Set Status bar");
        SetStatusBar();
    }
    QMainWindow::changeEvent(event);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    // A user dragging the border takes over the height.
    if (event->spontaneous() && isVisible() && QApplication::mouseButtons() != Qt::NoButton)
        AutoResizeHeight = false;
    QMainWindow::resizeEvent(event);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && event->source() == nullptr)
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const auto urls = event->mimeData()->urls();
    if (urls.isEmpty() || (fDocSet && !fDocSet->fAuthenticated && !Authenticate()))
        return;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            AttachFile(url.toLocalFile());
    event->acceptProposedAction();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (fDocSet) {
        AskSaveStackingOrder(true);
        if (fDocSet->fIsDirty) {
            const TPromptAnswer answer = AskQuestion("Document has been modified.  Do you want to save the changes?",
                                                     TPromptButtons::YesNoCancel);
            if (answer == TPromptAnswer::Cancel) {
                event->ignore();
                return;
            }
            if (answer == TPromptAnswer::Yes && !FileSave(false)) {
                event->ignore();
                return;
            }
        }
    }
    CloseAnyOpenForms();
    SetPageScale(TPageForm::Zoom());
    event->accept();
}
