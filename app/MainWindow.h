#pragma once

#include "app/MainLogic.h"
#include "docset/DocSet.h"
#include "docset/MemoryStream.h"

#include <QMainWindow>
#include <QFontMetrics>
#include <QIcon>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TDocTree;
class TfrmErrors;
class TPageForm;

enum class TWhatToDo { ViewIt, PrintIt, VerifyIt, DeleteIt, GetThePCL };
enum class TStoredFormat { PCL, XML, TIFF, HTML };

// Folioview's main window: the current document set as a tree, its status bar and commands.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The start-up work of the creation handler, with the program's command line.
    void StartUp();

    void LoadTree(TQXRMemoryStream* aStream);
    bool LoadFile(const QString& fileNameToLoad);
    void DestroyTree(bool CreateNewShflet = false);
    void SetStatusBar();
    void updateHTMLStatusBar();
    void CheckOptionsAvailable();
    void ProcessSelectedNodes(TWhatToDo WhatToDo, TStoredFormat Format);
    void ProcessLeafNode(QTreeWidgetItem* Node, TWhatToDo WhatToDo, TStoredFormat Format);
    void SelectDocSetForms(TSaveType aType);
    int GetNumberOfPagesSelected();
    bool AllSelectedItemsAreONLYForms(bool DeletedForm);
    bool AllSelectedItemsAreANYTHING(bool DeletedForm);
    bool IsAFormNode(QTreeWidgetItem* aNode) const;
    static bool ThisNodeIsOnBranch(QTreeWidgetItem* CurrentNode, QTreeWidgetItem* Node);
    int FormCount() const { return int(fPages.size()); }
    bool ThereAreOpenPages() const { return !fPages.empty(); }
    void CloseAnyOpenForms();
    // Moves a dragged form node before the target node; false when refused.
    bool MoveFormNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    bool CanDragNode(QTreeWidgetItem* node) const;

    // Commands.
    void FileOpen(bool fromMenu = true);
    void ViewPCLFile(const QString& FName);
    bool FileSave(bool fromMenu = true);
    void FileSaveAs();
    void SaveSelected();
    // The chosen forms as a PDF file, made by the converter; false when none was written.
    bool SaveAsPDF(const QString& fileName, bool selectedOnly);
    void AttachFile(const QString& path);
    void AttachDocs();
    void ShowErrorReport();
    void ShowDocSetErrors();
    void ShowXMLFormlist();
    void StatusBarDoubleClick(int x);
    // The authenticate action; false while no document server is reachable.
    bool Authenticate();
    bool AskSaveStackingOrder(bool ask);

    // File dialogs go through this hook so that tests can choose names: kind is "open",
    // "openmany" or "save"; filterIndex is 1-based in and out.
    using TFileChooser = std::function<QStringList(const QString& kind, const QString& title,
                                                    const QString& filter, const QString& defaultExt,
                                                    int& filterIndex)>;
    void SetFileChooser(TFileChooser chooser) { fChooser = std::move(chooser); }

    TDocSet* DocSet() const { return fDocSet.get(); }
    QTreeWidget* Tree() const;
    TfrmErrors* ErrorsWindow() const { return frmErrors; }
    const std::vector<TPageForm*>& Pages() const { return fPages; }
    QString StatusPanelText(int index) const;
    QString StatusPanelHint(int index) const;
    QAction* Action(const QString& name) const;
    QString DiskFileName() const { return fDiskFileName; }
    bool UserChangedOrder() const { return fUserChangedOrder; }
    void PageViewerClosed(TPageForm* page);
    void RefreshNodePainting();
    void AdjustFormHeight();

    // Fields the start-up fills.
    QString fFileNameToOpen;
    QString fDiskFileName;
    bool fTreeIsLoaded = false;
    bool fUserChangedOrder = false;
    bool fprinting = false;
    bool FatalErrorsExist = false;
    bool SendToPrinter = true;
    bool AutoResizeHeight = true;
    bool IsDirty = false;
    bool PrinterHasBeenSet = false;
    int AdditionalTreeHeight = 0;
    int fMaxDescriptionLength = 0;
    TSaveType fEmailDocs = stALL;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildStatusBar();
    void AddItems(QTreeWidgetItem* parent, std::vector<TTreeItem>& items);
    QTreeWidgetItem* MakeItem(TTreeItem& item);
    QIcon ImageIcon(int image, const TDocSetForm* form) const;
    QList<QTreeWidgetItem*> SelectedNodes() const;
    QTreeWidgetItem* RootNode() const;
    QTreeWidgetItem* FirstLeaf(QTreeWidgetItem* node) const;
    QStringList DeletedSelectedDescriptions() const;
    bool WriteSet(const QString& fileName, TSaveType type, bool sheaflet);
    // A name to save under, with the extension of the chosen filter and the overwrite question;
    // empty when the user gave none.
    QString ChooseSaveName(const QString& caption, const QString& extensions);
    QStringList ChooseFiles(const QString& kind, const QString& title, const QString& filter,
                            const QString& defaultExt, int& filterIndex);
    void SetCaptionAndPosition();
    void OnRename(QTreeWidgetItem* item, int column);
    void OnNodeMenu(const QPoint& pos);
    void PrintSeam();

    std::unique_ptr<TDocSet> fDocSet;
    std::vector<std::unique_ptr<TInfo>> fInfos;
    std::vector<TPageForm*> fPages;
    TDocTree* fTree = nullptr;
    QLabel* fHelpLine = nullptr;
    std::vector<QLabel*> fPanels;
    QMenu* fNodeMenu = nullptr;
    QAction* fDeleteAction = nullptr;
    TfrmErrors* frmErrors = nullptr;
    TFileChooser fChooser;
    std::map<int, QIcon> fIconCache;
    std::unique_ptr<QFontMetrics> fMetrics;
    bool fRenaming = false;
    bool fClosingAsked = false;
};
