#pragma once

#include "docset/DocSet.h"
#include "viewer/ViewerMath.h"

#include <QImage>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QToolBar;
class QTabWidget;
class QTreeWidget;
class TSmartDoc;
class QScrollArea;
class QToolButton;
class TDocTreeModel;
class TTreeNode;
class TPCLFile;
class TPageForm;
class TfrmPrinterDlg;

enum class TSaveNotes { Saved, NotSaved, Cancelled };

// A note floating over the page: a translucent, upper-case editor anchored in page dots.
class TAnnotation : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TAnnotation(TPageForm* viewer, QWidget* parent);
    int SingleLineHt() const;
    void SetWidth();
    void SetHeight();
    void SetHint();
    void SetChanged();
    void ApplyColour();

    int pclX = 0;
    int pclY = 0;
    QString UserID;
    QString ChangedDate;
    QString ChangedTime;
    // The text as last seen: Qt reports format changes and input-method chatter as changes of
    // the text too, and only a real one changes the note.
    QString KnownText;
    // The package's lines this note was read from (none for a new note), and whether the user
    // has changed its text: only then does the note become the user's.
    std::vector<TStoredNoteLine> Stored;
    bool Edited = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TPageForm* fViewer;
    QPoint fDragOffset;
};

// The page viewer: one page of the set (or of a plain PCL or TIFF file) with zoom, smoothing,
// paging and notes.
class TPageForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TPageForm(QWidget* parent = nullptr);
    ~TPageForm() override;

    // The zoom shared by every viewer, percent of screen pixels per page dot.
    static double Zoom();
    static void SetZoom(double zoom);

    void View(TTreeNode* Node);
    bool LoadPCLFile(const QString& fileName);
    bool LoadTIFFFile(const QString& fileName);
    void SizeTheForm();
    void SetUserResized(bool aValue) { UserResized = aValue; }
    void ReSizeImage(double ScalePercent);
    void AntiAliasImage(bool InitialRendering);
    void UpdateButton(int pageNum, int totalPages);
    void DisableAnnotationButtons();

    void ZoomIn();
    void ZoomOut();
    void BestFit();
    void OriginalSize();
    void NextPage();
    void PrevPage();
    // Go to page n of the form (set mode) or of the file.
    void GoToPage(int n);
    void ShowGoToDialog();
    // Prints the page shown through the printer dialog: a page of the set as the main window's
    // print command adds it, a plain PCL page on its own, a TIFF as a picture.
    void PrintPage();

    // DIVIR Oda and HTML pages, shown in the browser: "View" and "Data" tabs over the window.
    // Shows the data; false when they are XML that hold no form view. fromFile: a file opened on
    // its own, whose data tab is dropped when it is only HTML.
    bool ViewSmartDoc(const QByteArray& data, bool htmlForm, bool fromFile);
    // An XML or HTM file on its own: "No SmartDocs html data found in " + its name when it holds
    // no view (and false).
    bool LoadSmartDocFile(const QString& fileName);
    TSmartDoc* SmartDocView() const { return SmartDoc; }
    QTabWidget* SmartDocTabs() const { return pgcSmartDoc; }
    QTreeWidget* SmartDocDataView() const { return XMLDataView; }
    double HTMLPageScale = 100.0;

    // Notes.
    bool CanAnnotate() const { return !Is_Only_A_PCL_File; }
    bool AllowUserToAnnotate(bool add) const;
    TAnnotation* CreateAnAnnotation(QPoint PCLPos, int FieldWidth, const QString& DataStr, const QString& aUserID,
                                    const QString& aDate, const QString& aTime);
    void LoadAnnotations();
    // Stores the page's notes into the set and saves it. With PromptToConfirm the user is asked
    // first (Yes, No, Cancel); Cancelled means the user wants to stay on the page.
    TSaveNotes SaveAnnotations(bool PromptToConfirm);
    // Puts the page's changed notes into the set without asking and without saving it (the
    // main window's save takes them so); false when an authentication they need did not happen.
    bool StoreAnnotations();
    bool HasUnsavedNotes() const { return fAnnotationsChanged; }
    void DrawAnnotations();
    void RemoveAnnotationsFromImage();
    void AttachSizer(TAnnotation* note);
    void KillSizer();
    void SetAddTextMode(bool on);
    // Creates a note where the user clicked, in image coordinates (add-text mode only).
    void ImageClick(QPoint pos);
    void DeleteAnnotation(TAnnotation* note);
    // "Del Text" and the note's "Delete Annotation": the note goes once the user agrees.
    void AskToDeleteAnnotation(TAnnotation* note);
    void NoteEdited(TAnnotation* note);
    void NoteLeft(TAnnotation* note);
    QList<TAnnotation*> Annotations() const;

    QSize ImageSize() const;
    QSize PictureSize() const { return fBase.size(); }
    // The page as drawn, before smoothing and zoom.
    QImage Picture() const { return JoinedPlanes(fBase, fBaseBlue); }
    int SmoothingPasses() const { return fPasses; }
    QString StatusText(int panel) const;
    QString GotoCaption() const;
    TTreeNode* CurrentNode() const { return fThisPagesNode; }
    QColor AnnotationColour() const { return clAnnotation; }
    int AnnotationDarkness() const { return cAnnotationDarkness; }

    // The set's tree, which the viewer pages through, and the node of the page shown.
    TDocTreeModel* fTree = nullptr;
    TTreeNode* fThisPagesNode = nullptr;
    TDocSet* fDocSet = nullptr;
    bool Is_Only_A_PCL_File = false;
    int pclPageNum = 0;
    int pclTotalPages = 0;
    bool AutoScale = false;
    bool UserResized = false;
    double OriginalPageScale = 37.0;
    bool fCurrentImageIsSmartDoc = false;
    bool fCurrentImageIsTiff = false;
    bool InAddTextMode = false;
    QColor clAnnotation;
    int cAnnotationDarkness = 75;
    int AnnotationHt = 0;
    TAnnotation* FCurrentEditControl = nullptr;
    bool fAnnotationsChanged = false;
    // The main window's save command and authenticate action.
    std::function<bool()> fSaveSet;
    std::function<bool()> fAuthenticate;
    // The program's printer dialog (the main window's); the viewer makes its own without one.
    TfrmPrinterDlg* fPrinterDlg = nullptr;

    // Found words on the page shown, in page dots, each highlighted; `current` (or else the first)
    // is marked apart and scrolled into view. Showing another page drops them.
    void ShowFindHits(const std::vector<QRect>& dots, int current);
    const std::vector<QRect>& FindHits() const { return fFindDots; }
    // Where found word i stands on the image, in its pixels.
    QRect FindHitOnScreen(int i) const;
    // Ctrl+F: a find field over the page, searching the page shown through fFindOnPage.
    void ShowPageFind();
    QLineEdit* PageFindField() const { return edPageFind; }
    // The found words of a page of the set for a text (given by the main window).
    std::function<std::vector<QRect>(const TInfo& page, const QString& text)> fFindOnPage;

signals:
    // The set changed through this viewer (a note typed, moved or deleted) or its notes were
    // stored or saved: the main window shows the set's state anew.
    void setChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadThePage();
    void CreateSmartDocControls();
    void ShowPageImage();
    void SetSmartDocScale(double scale);
    void PrintSmartDocPage();
    // earlierPages: the pages before it in its form or file, whose macros and settings it uses.
    void ViewPage(const QByteArray& pageStream, const QList<QByteArray>& earlierPages = {});
    void ShowPicture();
    void SetButtons();
    // Prev Pg, Next Pg, Go To Page, their menu commands, and the "n of m" caption.
    void SetPagingControls();
    TViewerContent Content() const;
    int PageCount() const;
    void SavePosition();
    QSize FrameAllowance() const;
    TInfo* Info() const;
    void WalkTo(bool forward);
    void PlaceFindHits();
    void FindOnPage();

    QScrollArea* ScrollBox = nullptr;
    QLabel* Image = nullptr;
    QLabel* StatusBarPanel = nullptr;
    QLabel* fStatus[3] = {};
    QToolButton* btnPrintDocument = nullptr;
    QToolButton* btnZoomIn = nullptr;
    QToolButton* btnZoomOut = nullptr;
    QToolButton* btnAddText = nullptr;
    QToolButton* btnDelText = nullptr;
    QToolButton* btnSaveAnnotations = nullptr;
    QToolButton* btnPrev = nullptr;
    QToolButton* btnGotoPage = nullptr;
    QToolButton* btnNext = nullptr;
    QAction* actNextPage = nullptr;
    QAction* actPrevPage = nullptr;
    QAction* actFirstPage = nullptr;
    QAction* actLastPage = nullptr;
    QAction* actGoToPage = nullptr;
    std::unique_ptr<TPCLFile> PCLBuffer;
    QImage fBase;
    QImage fSmoothed;
    // The blue of a page of grays and blue, fBase holding its red and green; else none.
    QImage fBaseBlue;
    QImage fSmoothedBlue;
    int fPasses = 0;
    bool fMonochrome = false;
    QSize fControlSize;
    bool fAnnotationButtonsOff = false;
    bool fRestoring = false;
    QString fFileName; // the plain file shown
    QTabWidget* pgcSmartDoc = nullptr;
    TSmartDoc* SmartDoc = nullptr;
    QTreeWidget* XMLDataView = nullptr;
    std::vector<QRect> fFindDots;
    int fFindCurrent = -1;
    QWidget* fFindLayer = nullptr;
    QToolBar* fPageFindBar = nullptr;
    QLineEdit* edPageFind = nullptr;
    QLabel* lblPageFind = nullptr;
};
