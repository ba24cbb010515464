#pragma once

#include "app/MainLogic.h"
#include "app/Session.h"
#include "docset/DocSet.h"
#include "docset/DocTreeModel.h"
#include "platform/MemoryStream.h"
#include "docset/PackageFile.h"
#include "print/PrintRun.h"
#include "server/SaveUpload.h"

#include <QIcon>
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QTemporaryDir;
class QLabel;
class QMenu;
class QTreeView;
class TDocTreeView;
class TfrmErrors;
class TfrmNodeProperties;
class TfrmPlanCodeOrder;
class TfrmVerifyDocs;
class TfrmOptions;
class TfrmPrinterDlg;
class TfrmWeb;
class TfrmLogin;
class TfrmEmailViaQXR;
class TPageForm;
class TFindBar;
struct TServerAddresses;

enum class TWhatToDo { ViewIt, DeleteIt };

// Folioview's main window: the current document set as a tree, its status bar and commands.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    // A main window whose server window talks to the given addresses instead of the stored ones.
    TfrmMain(const TServerAddresses& server, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The start-up work of the creation handler, with the program's command line. A real start
    // also checks for a program update when one is due.
    void StartUp(bool checkForUpdates = false);
    // Shows the window after the start, unless the start opened a file in a viewer of its own:
    // that viewer is then the program's only window, and its closing ends the program
    // (viewingAloneDone).
    void ShowAfterStartUp();

    // Shows a package that was read: the set, its tree, the change check and the plan order.
    void LoadTree(TLoadedPackage package);
    // Reads a package file and shows it in place of the current set. A file that is no package
    // is said so, once, and the current set stays.
    bool LoadFile(const QString& fileNameToLoad);
    // Opens any file the way Open does: packages in the tree, PDF files and attachments on the
    // desktop, PCL and TIFF files in a viewer.
    void OpenFile(const QString& fileName);
    // Closes the viewers (each asks about its notes) and asks whether to save a changed set;
    // false when the user cancelled, and everything stays as it was.
    bool ReadyToReplaceSet();
    void DestroyTree(bool CreateNewShflet = false);
    void SetStatusBar();
    void updateHTMLStatusBar();
    void CheckOptionsAvailable();
    void ProcessSelectedNodes(TWhatToDo WhatToDo);
    // Opens the leaf in a viewer, or an attachment on the desktop.
    void ProcessLeafNode(TTreeNode* Node);
    int FormCount() const { return int(fPages.size()); }
    bool ThereAreOpenPages() const { return !fPages.empty(); }
    // False when a viewer's question was cancelled and it stays open.
    bool CloseAnyOpenForms();
    // Moves a dragged form node before the target node; false when refused.
    bool MoveFormNode(TTreeNode* dragged, TTreeNode* target);
    // Moves the selected form one place up (step -1) or down (step 1) among its kind.
    bool MoveSelectedForm(int step);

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
    // Printing. PrintForms shows the printer dialog unless the printer has been set, then
    // prints the dialog's choice from the start node; false when nothing was started.
    bool PrintForms(const TTreeNode* StartNode, bool PrintOnlyThoseFormsSelected, bool PrintOnlyThoseChanged);
    void PrintAll();
    void PrintSelected();
    void PrintChanged();
    void PrintRemaining();
    // The Print button: all, or the selection.
    void PrintButton();
    void PrinterSetup();
    void SystemOptions();
    // The printer dialog's choices for the commands, primed as every print command primes it.
    void PrimePrinterDialog(TWhatToPrint what);
    TfrmPrinterDlg* PrinterDlg() const { return frmPrinterDlg; }
    TfrmOptions* OptionsDlg() const { return frmOptions; }
    void ShowErrorReport();
    void ShowDocSetErrors();
    void ShowXMLFormlist();
    void StatusBarDoubleClick(int x);
    void ShowAbout();
    void ShowHowTo();
    // The authenticate action: true when the set is authenticated afterwards. The account that
    // logged in during this run serves without asking again.
    bool Authenticate();
    // The menu's Authenticate: forgets the account in force and asks for one; a good log-in
    // is said in the status bar and sends what earlier saves could not.
    void AuthenticateAgain();

    // Server commands.
    void GetNetparcels();
    // Downloads the Sheaflet at an address and shows it as "RemoteShflet.shf".
    bool LoadFromUrl(const QString& url);
    void EmailAll();
    void EmailSelected();
    void EmailChanged();
    void EmaileSign();
    // The Email button: all, the selection, or a refusal for pages.
    void EmailButton();
    void ShowRequestResponseLog();
    // The live update of the start, when the interval says one is due.
    void CheckForUpdatesAtStart();
    TfrmWeb* WebForm() const { return frmWeb; }
    TfrmLogin* LoginForm() const { return frmLogin; }
    // The e-mail window, created on first use.
    TfrmEmailViaQXR* EmailForm();
    // Stacking order, verification and properties.
    bool AskSaveStackingOrder(bool ask);
    void SaveStackingOrder();
    void DeleteStackingOrder();
    void ViewFormProperties();
    void VerifyDocuments();
    // Prints the pages a verification found missing (tree leaves) with their bar codes, or the
    // confirmation page when none is; false when nothing was printed.
    bool PrintMissingPages(const QList<const TTreeNode*>& pages);
    TfrmVerifyDocs* VerifyDocsWindow() const { return frmVerifyDocs; }
    // The plan-code window the stacking-order commands show (tests script it).
    using TPlanCodeDialog = std::function<int(TfrmPlanCodeOrder& dialog, bool deleting)>;
    void SetPlanCodeDialog(TPlanCodeDialog dialog) { fPlanCodeDialog = std::move(dialog); }

    // File dialogs go through this hook so that tests can choose names: kind is "open",
    // "openmany" or "save"; filterIndex is 1-based in and out.
    using TFileChooser = std::function<QStringList(const QString& kind, const QString& title, const QString& filter,
                                                   const QString& defaultExt, int& filterIndex)>;
    void SetFileChooser(TFileChooser chooser) { fChooser = std::move(chooser); }

    TDocSet* DocSet() const { return fSession.Set(); }
    // The open set, the account in force, the print state and the command rules.
    TSession& Session() { return fSession; }
    TDocTreeModel* TreeModel() const { return fTreeModel; }
    QTreeView* Tree() const;
    // The selected nodes in tree order, and a new selection (the first one current).
    QList<TTreeNode*> SelectedNodes() const;
    QList<const TTreeNode*> Selection() const;
    void SelectNodes(const QList<TTreeNode*>& nodes);
    TfrmErrors* ErrorsWindow() const { return frmErrors; }
    const std::vector<TPageForm*>& Pages() const { return fPages; }
    TFindBar* FindBar() const { return fFindBar; }
    QString StatusPanelText(int index) const;
    QString StatusPanelHint(int index) const;
    QAction* Action(const QString& name) const;
    QString DiskFileName() const { return fDiskFileName; }
    bool UserChangedOrder() const { return fSession.fUserChangedOrder; }
    void AdjustFormHeight();

    QString fFileNameToOpen;
    QString fDiskFileName;
    bool fTreeIsLoaded = false;
    bool AutoResizeHeight = true;
    int fMaxDescriptionLength = 0;

signals:
    void viewingAloneDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    // Edit > Find and the find bar.
    void BuildFind();
    // Shows a page a hit is on, in the viewer that follows the hits.
    TPageForm* ViewFoundPage(TTreeNode* node);
    void CreateServerWindows(const TServerAddresses& server);
    // actEmail: authenticate, save a changed set, then the e-mail window for the chosen forms.
    void Email();
    void UpdateEmailButton();
    // Shows a package read from bytes as the set named diskName; false when it was no package.
    bool LoadPackageBytes(const QByteArray& bytes, const QString& diskName);
    // After loading: the account in force for this run authenticates the package, and the
    // queued uploads of a Quirebook are offered once the user is known.
    void ResumeServerSession();
    void BuildStatusBar();
    void BuildTrackingMenus(QMenu* view, QMenu* tools);
    void CheckTrackingOptions();
    QIcon NodeIcon(int image, const TTreeNode& node);
    // Writes the set and shows what the save had to say; the result tells where it went.
    TSaveResult WriteSet(const QString& fileName, TSaveType type, TPackageKind format);
    // A name to save under, with the extension of the chosen filter and the overwrite question;
    // empty when the user gave none.
    QString ChooseSaveName(const QString& caption, const QString& extensions);
    QStringList ChooseFiles(const QString& kind, const QString& title, const QString& filter, const QString& defaultExt,
                            int& filterIndex);
    void SetCaptionAndPosition();
    void OnRename(TTreeNode* node, const QString& text);
    void OnNodeMenu(const QPoint& pos);
    void OpenViewer(TPageForm* page);
    void UpdatePrintButton();
    // The size the tree asks for (or the user's), and the geometry kept for the next start.
    void RestoreGeometry();
    void SaveGeometry();
    void KeepOnScreen();
    QString AttachmentFolder();
    // Save, Save As and Save Selected write the notes of open viewers too.
    void TakeNotesFromViewers();
    void ReturnToTree();
    void KeepViewersNotesUnsaved();
    // A viewer holds notes it has not handed to the set.
    bool ViewersHaveNotes() const;

    TSession fSession;
    TDocTreeModel* fTreeModel = nullptr;
    TDocTreeView* fTree = nullptr;
    std::vector<TPageForm*> fPages;
    QLabel* fHelpLine = nullptr;
    std::vector<QLabel*> fPanels;
    QMenu* fNodeMenu = nullptr;
    QAction* fDeleteAction = nullptr;
    TfrmErrors* frmErrors = nullptr;
    TfrmOptions* frmOptions = nullptr;
    TfrmPrinterDlg* frmPrinterDlg = nullptr;
    TfrmWeb* frmWeb = nullptr;
    TfrmLogin* frmLogin = nullptr;
    TfrmEmailViaQXR* frmEmailViaQXR = nullptr;
    TFileChooser fChooser;
    std::map<std::pair<int, bool>, QIcon> fIconCache;
    QSize fAutoSize;         // the size the window last gave itself
    bool fUserSized = false; // the user has sized the window: it keeps that size
    std::unique_ptr<QTemporaryDir> fAttachmentDir;
    TfrmVerifyDocs* frmVerifyDocs = nullptr;
    TfrmNodeProperties* frmNodeProperties = nullptr;
    TPlanCodeDialog fPlanCodeDialog;
    TFindBar* fFindBar = nullptr;
    TPageForm* fFindViewer = nullptr; // while it is in fPages
};
