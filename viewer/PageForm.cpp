/*
 * A page viewer window that draws one page of a document set, a standalone PCL file or a picture
 * at a zoom, lays editable notes over it, and pages, prints and saves them. A page arrives through
 * View, LoadPCLFile or LoadTIFFFile. ViewPage renders it once into fBase, smoothing makes
 * fSmoothed, and ReSizeImage rescales the Image label from fControlSize, which redraws the
 * picture, the notes and the find hits. Notes are TAnnotation children of Image, anchored at PCL
 * coordinates (pclX, pclY) and placed again from that anchor at every zoom. Edits set
 * fAnnotationsChanged, which SaveAnnotations checks before paging, printing or closing.
 */
#include "viewer/PageForm.h"
#include "viewer/ScreenFit.h"

#include "platform/Log.h"
#include "platform/Permissions.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "pcl/PageRender.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Prompt.h"
#include "docset/DocTreeModel.h"
#include "docset/PageStream.h"
#include "print/PrintProgress.h"
#include "print/PrinterDlg.h"
#include "print/Printers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// One zoom is shared by every viewer in the program. A negative value means it has not been read
// yet, and a zoom set in one viewer is where the next viewer starts.
double gZoom = -1;

QString WindowsUserName() {
    // USERNAME is read first and USER is the fallback, so a name is found under either
    // environment.
    const QString user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? qEnvironmentVariable("USER") : user;
}
} // namespace

double TPageForm::Zoom() {
    // The stored page scale is raised to at least 20, but only on this first read; SetZoom can
    // store any value afterwards.
    if (gZoom < 0)
        gZoom = std::max(20.0, GetPageScale());
    return gZoom;
}

void TPageForm::SetZoom(double zoom) { gZoom = zoom; }

// ---------------------------------------------------------------- TAnnotation

TAnnotation::TAnnotation(TPageForm* viewer, QWidget* parent) : QPlainTextEdit(parent), fViewer(viewer) {
    // Frameless, unwrapped and without scroll bars: the note is instead sized to fit its text by
    // SetWidth and SetHeight, so every line shows in full.
    setFrameStyle(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no document margin the text starts at the widget's edge, and the size that SetWidth and
    // SetHeight set covers only the text.
    document()->setDocumentMargin(0);
    ApplyColour();
}

void TAnnotation::ApplyColour() {
    // The background's alpha is the viewer's darkness (0 to 255, clamped in the TPageForm
    // constructor), so the page shows through the note. The dashed border appears only on the
    // current edit control while it holds the sizer.
    const QColor c = fViewer->AnnotationColour();
    setStyleSheet(
        QString("QPlainTextEdit { background-color: rgba(%1,%2,%3,%4); color: #008000; border: %5; }")
            .arg(c.red())
            .arg(c.green())
            .arg(c.blue())
            .arg(fViewer->AnnotationDarkness())
            .arg(fViewer->FCurrentEditControl == this && property("sizer").toBool() ? "1px dashed black" : "none"));
}

int TAnnotation::SingleLineHt() const {
    try {
        // Measures the height of a capital H. If that throws, the failure is logged and 0 is
        // returned, and SetHeight's max with lineSpacing then still gives a usable height.
        return QFontMetrics(font()).boundingRect("H").height();
    } catch (const std::exception& e) {
        LogLine(QString("TAnnotation.SingleLineHt ") + e.what());
        return 0;
    }
}

void TAnnotation::SetWidth() {
    const QFontMetrics fm(font());
    // The width starts at two X's, so even an empty note keeps some width. Each line is measured
    // upper-cased, as it is shown, plus two X's: a line "ab" is measured as "ABXX".
    int width = fm.horizontalAdvance("XX");
    for (const QString& line : toPlainText().split(u'\n'))
        width = std::max(width, fm.horizontalAdvance(line.toUpper() + "XX"));
    setFixedWidth(width);
    // The height is set after the width, so the note's box always follows its text in both
    // directions.
    SetHeight();
}

void TAnnotation::SetHeight() {
    // The editor's own line spacing is a little taller than "H"; keep every line visible.
    const int lines = int(toPlainText().count(u'\n')) + 1;
    // Three lines, with a line spacing of 14 and an H of 11, give a height of 42.
    setFixedHeight(lines * std::max(SingleLineHt(), QFontMetrics(font()).lineSpacing()));
}

void TAnnotation::SetHint() {
    // A note stamped with a date shows who changed it and when; otherwise the hint points to the
    // context menu.
    if (!ChangedDate.isEmpty())
        setToolTip("Modified by: " + UserID + "\n" + ChangedDate + " at " + ChangedTime);
    else
        setToolTip("Right mouse click for options");
}

void TAnnotation::SetChanged() {
    // The logged-in e-mail, else the desktop user: a note always says who wrote it.
    const QString email = fViewer->fDocSet ? fViewer->fDocSet->fuseremail.trimmed() : QString();
    UserID = email.isEmpty() ? WindowsUserName() : email;
    const QDateTime now = Now();
    // The date is kept as month/day/year and the time in 24-hour form, as strings;
    // StoreAnnotations saves these strings unchanged.
    ChangedDate = now.toString("MM/dd/yyyy");
    ChangedTime = now.toString("hh:mm:ss");
    SetHint();
}

void TAnnotation::keyPressEvent(QKeyEvent* event) {
    // A key whose text changes when upper-cased is replaced by a copy carrying the upper-case
    // text. The stored text is therefore upper-case too, not only the text the font shows.
    const QString upper = event->text().toUpper();
    if (upper != event->text()) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), upper, event->isAutoRepeat(),
                       ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&copy);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TAnnotation::insertFromMimeData(const QMimeData* source) {
    // Pasted or dropped data goes in as upper-cased plain text. Data without text is ignored, so
    // no image or rich text reaches a note.
    if (source->hasText())
        insertPlainText(source->text().toUpper());
}

void TAnnotation::focusInEvent(QFocusEvent* event) {
    // The colour is applied first, so the border matches the sizer state before the note is
    // measured again.
    ApplyColour();
    SetWidth();
    QPlainTextEdit::focusInEvent(event);
}

void TAnnotation::focusOutEvent(QFocusEvent* event) {
    // NoteLeft comes last because it may schedule an empty note for deletion.
    QPlainTextEdit::focusOutEvent(event);
    ApplyColour();
    SetWidth();
    fViewer->NoteLeft(this);
}

// A double-click selects nothing, because the base handler is not called: it gives this note the
// sizer, so the note can be dragged.
void TAnnotation::mouseDoubleClickEvent(QMouseEvent*) { fViewer->AttachSizer(this); }

void TAnnotation::mousePressEvent(QMouseEvent* event) {
    // The press point inside the note is kept, so a drag moves the note by the mouse's travel
    // instead of jumping its corner to the cursor.
    fDragOffset = event->position().toPoint();
    QPlainTextEdit::mousePressEvent(event);
}

void TAnnotation::mouseMoveEvent(QMouseEvent* event) {
    // While the sizer is on, dragging moves the note.
    if (property("sizer").toBool() && (event->buttons() & Qt::LeftButton)) {
        // The cursor mapped into Image, minus the press offset, gives the new top-left corner.
        // KillSizer later turns that place into a new anchor.
        move(mapToParent(event->position().toPoint() - fDragOffset));
        return;
    }
    QPlainTextEdit::mouseMoveEvent(event);
}

void TAnnotation::contextMenuEvent(QContextMenuEvent* event) {
    // Replaces the editor's own context menu with a single delete entry. AskToDeleteAnnotation
    // still asks the user and checks permission.
    QMenu menu(this);
    QAction* del = menu.addAction("Delete Annotation");
    if (menu.exec(event->globalPos()) == del)
        fViewer->AskToDeleteAnnotation(this);
}

// ---------------------------------------------------------------- TPageForm

TPageForm::TPageForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("PageForm");
    // The window deletes itself when closed, so nothing may keep a pointer to it after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    // Only the low 24 bits are kept before red and blue are swapped. A stored 0x0000FF is first
    // read as blue and then becomes red.
    clAnnotation = QColor::fromRgb(QRgb(GetAnnotationColor()) & 0xFFFFFF);
    // Stored as a Windows colour ($BBGGRR).
    clAnnotation = QColor(clAnnotation.blue(), clAnnotation.green(), clAnnotation.red());
    // Clamped to 0 to 255 because ApplyColour uses it as an alpha value.
    cAnnotationDarkness = std::clamp(GetAnnotationDarkness(), 0, 255);

    QToolBar* bar = addToolBar("Page");
    bar->setMovable(false);
    // Each button gets this window as its event filter, so hovering over it shows its hint in the
    // panel above the page.
    auto button = [&](QToolButton*& b, const char* name, const QString& caption, const QString& hint, auto slot) {
        b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        b->installEventFilter(this);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
    };
    button(btnPrintDocument, "btnPrintDocument", "Print", "Click here to print this page", [this] { PrintPage(); });
    button(btnZoomIn, "btnZoomIn", "Zoom In", "Click here to zoom in (make the document LARGER)", [this] { ZoomIn(); });
    button(btnZoomOut, "btnZoomOut", "Zoom Out", "Click here to zoom  out (make the document SMALLER)",
           [this] { ZoomOut(); });
    // The button's checked state is the add-text mode, and SetAddTextMode unchecks it again when
    // annotating is not allowed.
    button(btnAddText, "btnAddText", "Add Text", QString(), [this] { SetAddTextMode(btnAddText->isChecked()); });
    btnAddText->setCheckable(true);
    button(btnDelText, "btnDelText", "Del Text", "Click here to delete the selected note", [this] {
        SetAddTextMode(false);
        // Uses the focused note if there is one, else the note that holds the sizer. With neither,
        // AskToDeleteAnnotation asks nothing.
        TAnnotation* note = qobject_cast<TAnnotation*>(QApplication::focusWidget());
        AskToDeleteAnnotation(note ? note : FCurrentEditControl);
    });
    button(btnSaveAnnotations, "btnSaveAnnotations", "Save", "Click here to save the annotations of this page",
           [this] { SaveAnnotations(false); });
    button(btnPrev, "btnPrev", "Prev Pg", "Click to go to the previous page", [this] { PrevPage(); });
    // Its caption is "p of P", set by UpdateButton.
    button(btnGotoPage, "btnGotoPage", "", "Click to go to a specific page of this form", [this] { ShowGoToDialog(); });
    button(btnNext, "btnNext", "Next Pg", "Click to go to the next page", [this] { NextPage(); });

    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Save", QKeySequence::Save, this, [this] { SaveAnnotations(false); });
    // Print works by clicking the toolbar button, so the menu and the button share one slot, and a
    // disabled button does nothing.
    file->addAction("&Print", QKeySequence::Print, btnPrintDocument, &QToolButton::click);
    QAction* exit = file->addAction("E&xit", this, &QWidget::close);
    exit->setObjectName("actExit");
    // Escape also closes the viewer, which goes through closeEvent and its save prompt.
    exit->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence::Close});
    QMenu* view = menuBar()->addMenu("&View");
    view->addAction("Zoom &In", this, [this] { ZoomIn(); })
        ->setShortcuts({QKeySequence::ZoomIn, QKeySequence("Ctrl+=")});
    view->addAction("Zoom Ou&t", this, [this] { ZoomOut(); })->setShortcut(QKeySequence::ZoomOut);
    view->addAction("&Best Fit", this, [this] { BestFit(); });
    view->addAction("&Original Size (20%)", this, [this] { OriginalSize(); })->setShortcut(QKeySequence("Ctrl+0"));
    view->addSeparator();
    view->addAction("&Find on Page", QKeySequence::Find, this, [this] { ShowPageFind(); })
        ->setObjectName("actPageFind");
    // Paging from the keyboard, as the buttons page.
    QMenu* paging = menuBar()->addMenu("&Page");
    auto pageAction = [&](const char* name, const QString& caption, QKeySequence key, auto slot) {
        QAction* a = paging->addAction(caption, this, slot);
        a->setObjectName(name);
        a->setShortcut(key);
        return a;
    };
    actNextPage = pageAction("actNextPage", "&Next Page", QKeySequence(Qt::Key_PageDown), [this] { NextPage(); });
    actPrevPage = pageAction("actPrevPage", "&Previous Page", QKeySequence(Qt::Key_PageUp), [this] { PrevPage(); });
    // First and Last do nothing when the content has a single page.
    actFirstPage = pageAction("actFirstPage", "&First Page", QKeySequence(Qt::CTRL | Qt::Key_Home), [this] {
        if (PageCount() > 1)
            GoToPage(1);
    });
    actLastPage = pageAction("actLastPage", "&Last Page", QKeySequence(Qt::CTRL | Qt::Key_End), [this] {
        if (PageCount() > 1)
            GoToPage(PageCount());
    });
    actGoToPage = pageAction("actGoToPage", "&Go To Page...", QKeySequence(Qt::CTRL | Qt::Key_G),
                             [this] { ShowGoToDialog(); });
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("&About", this, [] {
        ShowMessageBox(QStringLiteral("Folioview v" FOLIO_VERSION), TMessageKind::Information, "About Folioview");
    });

    QWidget* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This panel above the page shows the hint of whatever the mouse has just entered.
    StatusBarPanel = new QLabel(central);
    StatusBarPanel->setObjectName("StatusBar");
    StatusBarPanel->installEventFilter(this);
    layout->addWidget(StatusBarPanel);
    ScrollBox = new QScrollArea(central);
    ScrollBox->setObjectName("ScrollBox");
    ScrollBox->setBackgroundRole(QPalette::Dark);
    Image = new QLabel;
    Image->setObjectName("Image");
    // Mouse tracking lets moves without a pressed button reach the filter, which shows the PCL
    // position under the cursor.
    Image->setMouseTracking(true);
    Image->setScaledContents(false); // the picture is scaled smoothly to the label's size instead
    Image->installEventFilter(this);
    ScrollBox->setWidget(Image);
    // The scroll area does not resize the label: the label keeps fControlSize, and the area
    // scrolls over it.
    ScrollBox->setWidgetResizable(false);
    // The viewport's filter takes over the mouse wheel (see eventFilter).
    ScrollBox->viewport()->installEventFilter(this);
    // Any scroll first drops the sizer, so KillSizer anchors a moved note before the view shifts.
    connect(ScrollBox->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { KillSizer(); });
    connect(ScrollBox->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { KillSizer(); });
    layout->addWidget(ScrollBox);
    setCentralWidget(central);
    // fStatus[0] shows the scale and fStatus[1] the PCL position. The widths are minimums.
    const int widths[3] = {100, 200, 50};
    for (int i = 0; i < 3; ++i) {
        fStatus[i] = new QLabel(this);
        fStatus[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(fStatus[i]);
    }
    resize(700, 800);
}

// The notes are removed, with their signals blocked, before the window itself goes away.
TPageForm::~TPageForm() { RemoveAnnotationsFromImage(); }

// Null when no tree node is viewed, as for a standalone PCL file or a picture.
TInfo* TPageForm::Info() const { return fThisPagesNode ? &fThisPagesNode->info : nullptr; }

// panel must be 0, 1 or 2; there is no range check.
QString TPageForm::StatusText(int panel) const { return fStatus[panel]->text(); }
QString TPageForm::GotoCaption() const { return btnGotoPage->text(); }
QSize TPageForm::ImageSize() const { return Image->size(); }

void TPageForm::UpdateButton(int pageNum, int totalPages) {
    btnGotoPage->setText(QString::number(pageNum) + " of " + QString::number(totalPages));
}

bool TPageForm::AllowUserToAnnotate(bool add) const {
    // Without a set, or on a smart form, only a standalone PCL file may be annotated. Otherwise
    // the add or delete permission decides, and a PCL file is always allowed.
    if (!fDocSet || fCurrentImageIsSmartDoc)
        return Is_Only_A_PCL_File;
    return UserHasPermission(add ? TPermissions::AddAnnotations : TPermissions::DelAnnotations) || Is_Only_A_PCL_File;
}

void TPageForm::SetButtons() {
    btnZoomIn->setEnabled(true);
    btnZoomOut->setEnabled(true);
    const bool add = !fAnnotationButtonsOff && AllowUserToAnnotate(true);
    const bool del = !fAnnotationButtonsOff && AllowUserToAnnotate(false);
    btnAddText->setEnabled(add);
    btnDelText->setEnabled(del);
    btnSaveAnnotations->setEnabled(false);
    // Save is enabled only when there are unsaved note changes and the user may either add or
    // delete notes.
    btnSaveAnnotations->setEnabled((add || del) && fAnnotationsChanged);
    SetPagingControls();
}

TViewerContent TPageForm::Content() const {
    if (fThisPagesNode)
        return fCurrentImageIsSmartDoc ? TViewerContent::SetForm : TViewerContent::SetPage;
    if (Is_Only_A_PCL_File)
        return TViewerContent::PclFile;
    return fCurrentImageIsTiff ? TViewerContent::Picture : TViewerContent::FormFile;
}

void TPageForm::SetPagingControls() {
    const TInfo* info = Info();
    int page = 1;
    int pages = 1;
    if (info) {
        // A set page uses its page index and the form's page count, and a PCL file uses its own
        // counters. A picture stays at 1 of 1.
        page = info->fPageIndex;
        pages = info->PagesInForm();
    } else if (Is_Only_A_PCL_File) {
        page = pclPageNum;
        pages = pclTotalPages;
    }
    // PagingFor decides from the content kind and page count. Prev and Next, as buttons and
    // actions, share one switch; Go To, First and Last share the other.
    const TPaging paging = PagingFor(Content(), pages);
    btnPrev->setEnabled(paging.prevNext);
    btnNext->setEnabled(paging.prevNext);
    actPrevPage->setEnabled(paging.prevNext);
    actNextPage->setEnabled(paging.prevNext);
    btnGotoPage->setEnabled(paging.goTo);
    actGoToPage->setEnabled(paging.goTo);
    actFirstPage->setEnabled(paging.goTo);
    actLastPage->setEnabled(paging.goTo);
    UpdateButton(page, pages);
}

int TPageForm::PageCount() const {
    if (Is_Only_A_PCL_File)
        return pclTotalPages;
    return Info() ? Info()->PagesInForm() : 1;
}

void TPageForm::DisableAnnotationButtons() {
    // The flag persists: SetButtons checks it, so the note buttons stay off for the rest of this
    // viewer's life.
    fAnnotationButtonsOff = true;
    btnAddText->setEnabled(false);
    btnDelText->setEnabled(false);
    btnSaveAnnotations->setEnabled(false);
}

void TPageForm::View(TTreeNode* Node) {
    // The node is set before LoadThePage, which reads it through Info(). The window is sized after
    // the page is drawn.
    fThisPagesNode = Node;
    LoadThePage();
    SizeTheForm();
}

void TPageForm::LoadThePage() {
    // The old notes and find hits go first, so nothing from the previous page stays over the new
    // one, even when the new node has no info.
    RemoveAnnotationsFromImage();
    ShowFindHits({}, -1);
    TInfo* info = Info();
    if (!info)
        return;
    setWindowTitle(info->GetHeading());
    // A smart form is shown through ViewSmartDoc, as HTML or not according to the form's data
    // format, and is not rendered as PCL. A missing data stream becomes an empty byte array.
    if (info->fForm && info->fForm->IsASmartDoc()) {
        TQXRMemoryStream* fill = info->GetFill();
        ViewSmartDoc(fill ? fill->Bytes() : QByteArray(), info->fForm->fDataFormat == fmtHTML, false);
        SetButtons();
        return;
    }
    ShowPageImage();
    SetButtons();
    const TPageStream page = PageStreamOf(*info);
    // The wait cursor is restored on both paths: the catch restores it and rethrows, so a
    // rendering exception never leaves the cursor stuck.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ViewPage(page.Page(), page.before);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // An open find bar searches the new page straight away.
    if (fPageFindBar && fPageFindBar->isVisible())
        FindOnPage();
}

void TPageForm::ViewPage(const QByteArray& pageStream, const QList<QByteArray>& earlierPages) {
    // With form fill colour off, the page is drawn monochrome.
    const bool colour = GetFormFillColor() != 0;
    const TInfo* info = Info();
    // Uses the form's own page size when it has one, else LGL.
    const QByteArray pageSize = info && info->fForm && !info->fForm->fPageSize.isEmpty()
                                    ? info->fForm->fPageSize.toLatin1()
                                    : QByteArray("LGL");
    // The renderer also gets the pages that come before this one in the stream, together with the
    // zoom and the screen's pixel ratio.
    const TRenderedPage rendered = DrawScreenPage(pageStream, colour, pageSize, earlierPages,
                                                  ColourPageInPlanes(Zoom(), Image->devicePixelRatioF()));
    // Renderer warnings are shown once, in a single box, one per line.
    if (!rendered.warnings.isEmpty())
        ShowMessageBox(rendered.warnings.join(u'\n'), TMessageKind::Information);
    fMonochrome = !colour;
    // A black-and-white page comes in gray levels, which smoothing passes work on, and so does a
    // colour page of grays, its blue apart where it has blue.
    fBase = rendered.image;
    fBaseBlue = rendered.blue;
    // Smoothed and scaled once, at the size it is shown in (ReSizeImage below).
    fSmoothed = fBase;
    fSmoothedBlue = fBaseBlue;
    // A pass count of 0 marks the copies as unsmoothed, so the AntiAliasImage call inside
    // ReSizeImage below smooths afresh unless it also wants 0 passes.
    fPasses = 0;
    const double z = Zoom();
    // The label is the page's size times the zoom: a page 2550 pixels wide at zoom 40 gets a label
    // 1020 pixels wide.
    fControlSize = QSize(RoundHalfEven(fBase.width() * z / 100.0), RoundHalfEven(fBase.height() * z / 100.0));
    Image->resize(fControlSize);
    // A factor of 100 keeps that size and redraws the picture, notes and find hits at it.
    ReSizeImage(100);
    // Only set pages carry notes; a standalone PCL file has none to load.
    if (fDocSet && !Is_Only_A_PCL_File)
        LoadAnnotations();
    // Each new page opens at its top-left corner.
    ScrollBox->horizontalScrollBar()->setValue(0);
    ScrollBox->verticalScrollBar()->setValue(0);
}

bool TPageForm::LoadPCLFile(const QString& fileName) {
    // Any exception from loading or rendering is logged, and the result is false.
    try {
        PCLBuffer = std::make_unique<TPCLFile>();
        PCLBuffer->Load(fileName);
        fFileName = fileName;
        Is_Only_A_PCL_File = true;
        // With UserResized set, resizeEvent leaves the page alone instead of fitting it to the
        // window.
        UserResized = true;
        pclPageNum = 1;
        pclTotalPages = PCLBuffer->PageCount();
        SetButtons();
        // 37 is both the starting zoom and the size that OriginalSize returns to for this file.
        OriginalPageScale = 37.0;
        SetZoom(37.0);
        ViewPage(PCLBuffer->Page(1));
        return true;
    } catch (const std::exception& e) {
        LogLine(QString("TPageForm.LoadPCLFile/ParseMainPCLFile") + e.what());
        return false;
    }
}

bool TPageForm::LoadTIFFFile(const QString& fileName) {
    QImage picture(fileName);
    if (picture.isNull())
        return false;
    // The picture becomes 24-bit RGB, with no blue plane and not marked monochrome.
    fBase = picture.convertToFormat(QImage::Format_RGB888);
    fBaseBlue = QImage();
    fMonochrome = false;
    fPasses = -1;
    // Initial rendering copies the base into the smoothed picture before the pass count is
    // decided.
    AntiAliasImage(true);
    const double z = Zoom();
    fControlSize = QSize(RoundHalfEven(fBase.width() * z / 100.0), RoundHalfEven(fBase.height() * z / 100.0));
    Image->resize(fControlSize);
    // Set before SetPagingControls, so that Content() reports a picture.
    fCurrentImageIsTiff = true;
    SetPagingControls();
    ReSizeImage(100);
    return true;
}

void TPageForm::ShowPicture() {
    // Scaled from the 300-dpi page with filtering, so text stays sharp at every zoom, and for the
    // screen's device pixels: on a high-DPI screen the page is drawn finer, not enlarged.
    const QSize size = Image->size().isEmpty() ? fSmoothed.size() : Image->size();
    const qreal ratio = Image->devicePixelRatioF();
    QPixmap picture = QPixmap::fromImage(
        ShownPicture(fSmoothed, fSmoothedBlue, QSize(qRound(size.width() * ratio), qRound(size.height() * ratio))));
    picture.setDevicePixelRatio(ratio);
    Image->setPixmap(picture);
}

void TPageForm::AntiAliasImage(bool InitialRendering) {
    if (InitialRendering) {
        fSmoothed = fBase;
        fSmoothedBlue = fBaseBlue;
        fPasses = 0;
    }
    // Smoothing runs only when the setting is exactly 1; any other value just redraws the current
    // picture.
    if (GetImageAntiAlias() != 1) {
        ShowPicture();
        return;
    }
    int scale = GetImageScale();
    // A scale of 0 means unset, and 7 is used instead.
    if (scale == 0)
        scale = 7;
    // The pass count comes from scale / 100 × zoom and the monochrome flag: with scale 7 and zoom
    // 40, it is asked for 2.8.
    const int n = CalcNumberOfTimesToAlias(scale / 100.0 * Zoom(), fMonochrome);
    // With the same count as last time, the smoothed copies are reused, so zooming within one pass
    // level costs only the rescale in ShowPicture.
    if (n == fPasses) {
        ShowPicture();
        return;
    }
    fSmoothed = SmoothedPicture(fBase, n);
    // The blue plane is smoothed with the same count, so both planes stay aligned.
    fSmoothedBlue = SmoothedPicture(fBaseBlue, n);
    fPasses = n;
    ShowPicture();
}

void TPageForm::ReSizeImage(double ScalePercent) {
    // Smart forms are scaled by SetSmartDocScale, and without a base picture there is nothing to
    // scale.
    if (fCurrentImageIsSmartDoc || fBase.isNull())
        return;
    // The sizer is dropped first, so a moved note is anchored at the old zoom before everything is
    // redrawn at the new one.
    KillSizer();
    // ScalePercent multiplies the current label size: 100 keeps it, and 125 turns a
    // 1000-pixel-wide label into a 1250-pixel-wide one.
    fControlSize = QSize(RoundHalfEven(fControlSize.width() * ScalePercent / 100.0),
                         RoundHalfEven(fControlSize.height() * ScalePercent / 100.0));
    Image->resize(fControlSize);
    // The zoom is read back from the width actually reached, so the rounded label size and the
    // zoom always agree.
    SetZoom(double(fControlSize.width()) / fBase.width() * 100.0);
    AntiAliasImage(false);
    DrawAnnotations();
    PlaceFindHits();
    Image->update();
    fStatus[0]->setText("Scale : " + QString::number(RoundHalfEven(Zoom())) + "%");
}

void TPageForm::ZoomIn() {
    // Any manual zoom ends Best Fit.
    AutoScale = false;
    if (fCurrentImageIsSmartDoc) {
        SetSmartDocScale(SmartDocZoomIn(HTMLPageScale));
        return;
    }
    // A factor of 0 means no step is taken, and nothing changes.
    if (const int f = ZoomInFactor(Zoom()))
        ReSizeImage(f);
}

void TPageForm::ZoomOut() {
    AutoScale = false;
    if (fCurrentImageIsSmartDoc) {
        SetSmartDocScale(SmartDocZoomOut(HTMLPageScale));
        return;
    }
    if (const int f = ZoomOutFactor(Zoom()))
        ReSizeImage(f);
}

void TPageForm::BestFit() {
    AutoScale = true;
    // resizeEvent ignores windows the user has sized. UserResized is lifted for this one call and
    // then restored, so Best Fit works even then. A null event skips the base handler.
    const bool saved = UserResized;
    UserResized = false;
    resizeEvent(nullptr);
    UserResized = saved;
}

void TPageForm::OriginalSize() {
    AutoScale = false;
    KillSizer();
    if (fCurrentImageIsSmartDoc) {
        SetSmartDocScale(100.0);
        return;
    }
    // 0 means the scale was never set, and 37 is taken.
    if (OriginalPageScale == 0)
        OriginalPageScale = 37.0;
    SetZoom(OriginalPageScale);
    // The size is computed again from the base, which discards the rounding left by earlier zoom
    // steps.
    fControlSize = QSize(RoundHalfEven(fBase.width() * Zoom() / 100.0), RoundHalfEven(fBase.height() * Zoom() / 100.0));
    ReSizeImage(100);
}

void TPageForm::resizeEvent(QResizeEvent* event) {
    if (event)
        QMainWindow::resizeEvent(event);
    // With no page, a window the user sized, or a move made by SizeTheForm itself, the page stays
    // as it is.
    if (fBase.isNull() || UserResized || fRestoring)
        return;
    SavePosition();
    KillSizer();
    if (AutoScale) {
        // Best Fit fits the page to the window's width minus 50 and keeps its proportions: a 2550
        // × 4200 base in an 850-wide window gets an 800 × 1318 label.
        const int w = std::max(1, width() - 50);
        fControlSize = QSize(w, RoundHalfEven(double(fBase.height()) * w / fBase.width()));
        ReSizeImage(100);
    }
}

void TPageForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Where this viewer opened is where the next one cascades from.
    SavePosition();
}

void TPageForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Activation also saves the place, so the viewer last used is the one the next viewer cascades
    // from.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        SavePosition();
}

void TPageForm::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    SavePosition();
}

void TPageForm::SavePosition() {
    // Nothing is stored while SizeTheForm places the window or while the window is hidden, so
    // neither its own moves nor geometry from before it was shown are saved.
    if (fRestoring || !isVisible())
        return;
    SetWindowPlace("PageForm", {x(), y(), width(), height()});
}

QSize TPageForm::FrameAllowance() const {
    // The title bar and borders the window manager adds; before a viewer is shown, the main
    // window's tell what it will get.
    const QWidget* framed = isVisible() ? this : parentWidget();
    if (!framed || !framed->isVisible())
        return QSize(0, 0);
    // Frame size minus client size: a 710 × 830 frame around a 700 × 800 window gives 10 × 30.
    return framed->frameGeometry().size() - framed->size();
}

void TPageForm::SizeTheForm() {
    // A stored size is used only when it is over 100 in both directions. Places are kept in frame
    // terms, so the frame allowance is added here and taken off again before resize.
    const TWindowPlace place = GetWindowPlace("PageForm");
    const QSize frame = FrameAllowance();
    QSize size = this->size();
    if (place.width > 100 && place.height > 100)
        size = QSize(place.width, place.height);
    QRect last(QPoint(place.left, place.top), size + frame);
    // Uses the screen under the stored rectangle's centre. Without a stored place, or when no
    // screen is there, the parent's screen or the primary screen is used.
    QScreen* screen = place.left >= 0 && place.top >= 0 ? QGuiApplication::screenAt(last.center()) : nullptr;
    if (!screen)
        screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // A viewer as large as the screen could not cascade: it leaves room for a few steps.
    if (available.isValid())
        last.setSize(last.size().boundedTo(available.size() - QSize(5 * kCascadeStep, 5 * kCascadeStep)));
    // Without a stored place the cascade starts one step from the screen's corner.
    if (place.left < 0 || place.top < 0)
        last.moveTopLeft(available.topLeft() - QPoint(kCascadeStep, kCascadeStep));
    // CascadedPlace derives the new place from the last one and the available area.
    const QRect next = CascadedPlace(last, available);
    // fRestoring is set across the resize and the move, so their events neither save the place nor
    // fit the page again.
    fRestoring = true;
    resize(next.size() - frame);
    move(next.topLeft());
    fRestoring = false;
}

// ---------------------------------------------------------------- navigation

void TPageForm::WalkTo(bool forward) {
    if (!fTree)
        return;
    TTreeNode* node = fThisPagesNode;
    bool wrapped = false;
    // Steps through the tree until it finds a node with data that can be shown. At an end of the
    // list the user is asked whether to wrap around; reaching an end a second time gives up.
    while (true) {
        node = forward ? fTree->Next(node) : fTree->Prev(node);
        if (!node || !node->HasData()) {
            if (wrapped)
                return;
            const QString question = forward ? "End of document list reached.  Do you wish to start at the beginning?"
                                             : "Beginning of document list reached.  Do you wish to start at the end?";
            if (AskQuestion(question, TPromptButtons::YesNoCancel) != TPromptAnswer::Yes)
                return;
            wrapped = true;
            node = forward ? fTree->Root() : fTree->Last();
            while (node && !node->HasData())
                node = forward ? fTree->Next(node) : fTree->Prev(node);
            if (!node)
                return;
        }
        const TDocSetForm* form = node->info.fForm;
        // Skips nodes whose form is deleted, whose format is not HTML, smart doc or default, or
        // whose page index is -1.
        if (form->fDeleted)
            continue;
        if (form->fDataFormat != fmtHTML && form->fDataFormat != fmtSmartDoc && form->fDataFormat != fmtDEFAULT)
            continue;
        if (node->info.fPageIndex == -1)
            continue;
        // Coming back to the starting node means no other page qualifies, and the view stays where
        // it is.
        if (node == fThisPagesNode)
            return;
        break;
    }
    fTree->SetViewed(node);
    fThisPagesNode = node;
    LoadThePage();
}

void TPageForm::NextPage() {
    if (Is_Only_A_PCL_File) {
        // A one-page file does not page; otherwise paging wraps, so Next on page 5 of 5 goes to
        // page 1.
        if (pclTotalPages <= 1)
            return;
        pclPageNum = pclPageNum >= pclTotalPages ? 1 : pclPageNum + 1;
        GoToPage(pclPageNum);
        return;
    }
    // Unsaved notes are offered for saving first, and Cancel stays on this page. After a No, the
    // change flag is cleared here, so the changes are dropped.
    if (SaveAnnotations(true) == TSaveNotes::Cancelled)
        return;
    fAnnotationsChanged = false;
    WalkTo(true);
}

void TPageForm::PrevPage() {
    if (Is_Only_A_PCL_File) {
        if (pclTotalPages <= 1)
            return;
        // Paging back wraps too: Prev on page 1 of 5 goes to page 5.
        pclPageNum = pclPageNum <= 1 ? pclTotalPages : pclPageNum - 1;
        GoToPage(pclPageNum);
        return;
    }
    if (SaveAnnotations(true) == TSaveNotes::Cancelled)
        return;
    fAnnotationsChanged = false;
    WalkTo(false);
}

void TPageForm::GoToPage(int n) {
    if (Is_Only_A_PCL_File) {
        // A one-page file that already shows its page is not drawn again, and a number out of
        // range falls back to page 1.
        if (pclTotalPages <= 1 && n == pclPageNum && !fBase.isNull())
            return;
        if (n < 1 || n > pclTotalPages)
            n = 1;
        pclPageNum = n;
        ViewPage(PCLBuffer->Page(n), PCLBuffer->PagesBefore(n));
        SetPagingControls();
        return;
    }
    const TInfo* info = Info();
    if (!info || !info->fForm)
        return;
    // Notes are offered for saving before the page changes.
    if (SaveAnnotations(true) == TSaveNotes::Cancelled)
        return;
    // When the target is the current page there is nothing to load, although the save prompt has
    // already run.
    if (n == info->fPageIndex)
        return;
    const bool forward = n > info->fPageIndex;
    // Walks from the current node toward page n while the nodes belong to the same form. The walk
    // stops at the first node of another form, and a page not found that way leaves the view as it
    // is.
    for (TTreeNode* node = fThisPagesNode; node && fTree; node = forward ? fTree->Next(node) : fTree->Prev(node)) {
        if (node->info.fForm != info->fForm)
            break;
        if (node->info.fPageIndex == n) {
            fTree->SetViewed(node);
            fThisPagesNode = node;
            LoadThePage();
            return;
        }
    }
}

void TPageForm::ShowGoToDialog() {
    const int count = Is_Only_A_PCL_File ? pclTotalPages : (Info() ? Info()->PagesInForm() : 0);
    // There is nothing to choose with one page or none.
    if (count <= 1)
        return;
    // A dialog of this viewer's own for each use: a viewer closes and deletes itself, so nothing
    // may keep its dialog beyond it.
    QDialog own(this);
    QDialog* dialog = &own;
    dialog->setWindowTitle("Go To Page");
    auto* layout = new QVBoxLayout(dialog);
    auto* rbPage = new QRadioButton("Page:", dialog);
    auto* rbFirst = new QRadioButton("First", dialog);
    auto* rbLast = new QRadioButton("Last", dialog);
    rbPage->setChecked(true);
    auto* edPageNum = new QLineEdit("1", dialog);
    edPageNum->setObjectName("edPageNum");
    auto* range = new QLabel("1 to " + QString::number(count), dialog);
    connect(rbPage, &QRadioButton::toggled, edPageNum, &QLineEdit::setEnabled);
    // Keeps the field valid while typing: text that is not a number is cleared, and a number
    // outside 1 to count resets to 1. With 12 pages, typing 15 shows 1.
    connect(edPageNum, &QLineEdit::textEdited, dialog, [edPageNum, count](const QString& text) {
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok)
            edPageNum->setText(QString());
        else if (v < 1 || v > count)
            edPageNum->setText("1");
    });
    auto* row = new QHBoxLayout;
    row->addWidget(rbPage);
    row->addWidget(edPageNum);
    layout->addLayout(row);
    layout->addWidget(rbFirst);
    layout->addWidget(rbLast);
    layout->addWidget(range);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton("Go", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Placed near the window's top-right corner, below the Go To button.
    dialog->move(mapToGlobal(QPoint(width() - dialog->sizeHint().width(), btnGotoPage->height() + 40)));
    // The number is what the user came to type.
    edPageNum->setFocus();
    edPageNum->selectAll();
    // The dialog runs modally; own is destroyed when this function returns, and its child widgets
    // go with it.
    if (dialog->exec() != QDialog::Accepted)
        return;
    int n = 1;
    // First and Last override the field, and an empty or non-numeric field goes to page 1.
    if (rbFirst->isChecked())
        n = 1;
    else if (rbLast->isChecked())
        n = count;
    else {
        bool ok = false;
        n = edPageNum->text().toInt(&ok);
        if (!ok)
            n = 1;
    }
    // Goes through GoToPage, so unsaved notes get their save prompt.
    GoToPage(n);
}

// ---------------------------------------------------------------- notes

QList<TAnnotation*> TPageForm::Annotations() const { return Image->findChildren<TAnnotation*>(); }

void TPageForm::SetAddTextMode(bool on) {
    // When annotating is not allowed, the button the user just checked is unchecked again.
    if (on && !CanAnnotate()) {
        btnAddText->setChecked(false);
        return;
    }
    InAddTextMode = on;
    btnAddText->setChecked(on);
    Image->setCursor(on ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!on)
        KillSizer();
}

void TPageForm::ImageClick(QPoint pos) {
    // A release on the picture creates a note only in add-text mode, and Save is enabled at once.
    if (!InAddTextMode)
        return;
    KillSizer();
    btnSaveAnnotations->setEnabled(true);
    // The note's first line sits where the user clicked; its corner stands above it.
    TAnnotation* note = CreateAnAnnotation(ScreenToPCL(pos, Zoom()), 200, QString(), QString(), QString(), QString());
    if (note)
        note->setFocus();
}

TAnnotation* TPageForm::CreateAnAnnotation(QPoint PCLPos, int, const QString& DataStr, const QString& aUserID,
                                           const QString& aDate, const QString& aTime) {
    // Pictures and smart forms take no notes, and callers get null.
    if (fCurrentImageIsTiff || fCurrentImageIsSmartDoc)
        return nullptr;
    auto* note = new TAnnotation(this, Image);
    // The new note becomes the current edit control, which ApplyColour checks when deciding on the
    // sizer border.
    FCurrentEditControl = note;
    // Given text means a stored note, which keeps its author and time. A new, empty note is
    // stamped with the current user and time.
    if (!DataStr.isEmpty()) {
        note->UserID = aUserID;
        note->ChangedDate = aDate;
        note->ChangedTime = aTime;
    } else {
        note->SetChanged();
    }
    // AnnotationHt follows the zoom, and the font is 90% of it: a height of 20 gives a pixel size
    // of 18.
    AnnotationHt = AnnotationHeight(Zoom());
    QFont font("Courier New");
    font.setBold(true);
    // Shown in upper case, whatever case another program stored the text in.
    font.setCapitalization(QFont::AllUppercase);
    font.setPixelSize(std::max(1, RoundHalfEven(0.9 * AnnotationHt)));
    note->setFont(font);
    note->setPlainText(DataStr);
    // KnownText is set before textChanged is connected, so loading the text never counts as an
    // edit.
    note->KnownText = note->toPlainText();
    // The PCL anchor is the note's lasting position; its place on screen is always derived from it
    // by NoteTopLeft at the current zoom.
    note->pclX = PCLPos.x();
    note->pclY = PCLPos.y();
    note->move(NoteTopLeft(PCLPos, Zoom()));
    note->SetWidth();
    connect(note, &QPlainTextEdit::textChanged, this, [this, note] { NoteEdited(note); });
    note->show();
    note->SetHint();
    note->setEnabled(true);
    return note;
}

void TPageForm::NoteEdited(TAnnotation* note) {
    // textChanged can fire while the text stays the same, and those calls are ignored.
    if (note->toPlainText() == note->KnownText)
        return;
    note->KnownText = note->toPlainText();
    // The note is marked as edited and stamped with the user and time, the set becomes dirty and
    // Save is enabled.
    note->Edited = true;
    if (fDocSet)
        fDocSet->fIsDirty = true;
    fAnnotationsChanged = true;
    btnSaveAnnotations->setEnabled(true);
    note->SetWidth();
    note->SetChanged();
    emit setChanged();
}

void TPageForm::NoteLeft(TAnnotation* note) {
    // An empty note that holds the sizer stays; any other empty note goes. hide and
    // setParent(nullptr) take it out of Image's children at once, so Annotations() no longer lists
    // it even before deleteLater runs.
    if (note->toPlainText().isEmpty() && !note->property("sizer").toBool()) {
        if (FCurrentEditControl == note)
            FCurrentEditControl = nullptr;
        note->deleteLater();
        note->hide();
        note->setParent(nullptr);
    }
}

void TPageForm::AskToDeleteAnnotation(TAnnotation* note) {
    // Asks with the note's text. Permission is checked both here and again in DeleteAnnotation.
    if (note && CanAnnotate() && AskYesNo(DeleteNoteQuestion(note->toPlainText())))
        DeleteAnnotation(note);
}

void TPageForm::DeleteAnnotation(TAnnotation* note) {
    if (!CanAnnotate() || !note)
        return;
    // Add-text mode ends, so the next click does not create a note.
    SetAddTextMode(false);
    if (FCurrentEditControl == note)
        FCurrentEditControl = nullptr;
    note->hide();
    // The note leaves Image's children at once, so it is neither drawn nor stored from here on.
    note->setParent(nullptr);
    note->deleteLater();
    if (fDocSet)
        fDocSet->fIsDirty = true;
    fAnnotationsChanged = true;
    btnSaveAnnotations->setEnabled(true);
    emit setChanged();
}

void TPageForm::LoadAnnotations() {
    FCurrentEditControl = nullptr;
    const TInfo* info = Info();
    if (!info || !info->fForm || fCurrentImageIsTiff || fCurrentImageIsSmartDoc)
        return;
    // fPageIndex counts from 1, so page 1 is Page(0). Out of range, no notes are loaded.
    if (info->fPageIndex < 1 || info->fPageIndex > info->fForm->NumberofPages())
        return;
    // An empty stored text is passed as a single space, so CreateAnAnnotation treats the note as
    // stored and keeps its author and time.
    for (const TNoteData& n : MergeStoredAnnotations(*info->fForm->Page(info->fPageIndex - 1))) {
        TAnnotation* note = CreateAnAnnotation(QPoint(n.pclX, n.pclY), 200, n.text.isEmpty() ? " " : n.text, n.userID,
                                               n.changedDate, n.changedTime);
        if (note) {
            note->Stored = n.stored;
            note->SetWidth();
        }
    }
    // CreateAnAnnotation made each note the current one; this is cleared so that no loaded note
    // counts as current.
    FCurrentEditControl = nullptr;
    DrawAnnotations();
}

void TPageForm::DrawAnnotations() {
    // Every note is placed from its PCL anchor and its font is rescaled, so notes keep their place
    // on the page at any zoom.
    AnnotationHt = AnnotationHeight(Zoom());
    for (TAnnotation* note : Annotations()) {
        note->move(NoteTopLeft(QPoint(note->pclX, note->pclY), Zoom()));
        QFont font = note->font();
        font.setPixelSize(std::max(1, RoundHalfEven(0.9 * AnnotationHt)));
        note->setFont(font);
        note->SetWidth();
    }
}

void TPageForm::RemoveAnnotationsFromImage() {
    FCurrentEditControl = nullptr;
    if (!Image)
        return;
    for (TAnnotation* note : Annotations()) {
        // Signals are blocked, so nothing a note emits while it is deleted reaches this viewer.
        note->blockSignals(true);
        delete note;
    }
}

void TPageForm::AttachSizer(TAnnotation* note) {
    // Picking a note up to move it changes nothing yet, and moving it keeps who wrote it and
    // when: only its place changes (KillSizer).
    try {
        if (note->toPlainText().isEmpty()) {
            note->setPlainText(" ");
            note->setPlainText(QString());
        }
        // Any other note loses the sizer first, so only one note holds it at a time.
        KillSizer();
        note->setProperty("sizer", true);
        FCurrentEditControl = note;
        note->ApplyColour();
    } catch (const std::exception& e) {
        LogLine(QString("TPageForm.AttachSizer ") + e.what());
    }
}

void TPageForm::KillSizer() {
    try {
        // Nothing is done unless the current note holds the sizer.
        if (!FCurrentEditControl || !FCurrentEditControl->property("sizer").toBool())
            return;
        TAnnotation* note = FCurrentEditControl;
        note->setProperty("sizer", false);
        // Only a note the user moved gets a new anchor, where the user put it.
        if (note->pos() != NoteTopLeft(QPoint(note->pclX, note->pclY), Zoom())) {
            // NoteAnchor turns the screen place back into PCL coordinates at the current zoom. The
            // note's author and time stay unchanged.
            const QPoint anchor = NoteAnchor(note->pos(), Zoom());
            note->pclX = anchor.x();
            note->pclY = anchor.y();
            if (fDocSet)
                fDocSet->fIsDirty = true;
            fAnnotationsChanged = true;
            btnSaveAnnotations->setEnabled(true);
            emit setChanged();
        }
        note->ApplyColour();
        FCurrentEditControl = nullptr;
        // Focus moves to the scroll area, so the note loses focus.
        ScrollBox->setFocus();
        // An empty note has now lost the sizer, which was the only thing keeping it, so it goes.
        if (note->toPlainText().isEmpty())
            NoteLeft(note);
    } catch (const std::exception& e) {
        LogLine(QString("TPageForm.KillSizer ") + e.what());
    }
}

bool TPageForm::StoreAnnotations() {
    // A note that is being held gets its new place before anything is stored.
    KillSizer();
    // When there is nothing to store, the result is success.
    if (fCurrentImageIsTiff || fCurrentImageIsSmartDoc || Is_Only_A_PCL_File || !fDocSet || !fAnnotationsChanged)
        return true;
    TInfo* info = Info();
    if (!info || !info->fForm || info->fPageIndex < 1)
        return false;
    // Without authentication, a form that does not allow annotating calls fAuthenticate. A
    // refusal, a missing callback or a set that is still unauthenticated afterwards returns false.
    if (!fDocSet->fAuthenticated && !info->fForm->fCanAnnotate) {
        if (!fAuthenticate || !fAuthenticate() || !fDocSet->fAuthenticated)
            return false; // "Save" stays enabled
    }
    // The form and the set are marked changed before the notes are written.
    info->fForm->fChanged = true;
    fDocSet->fAnnotationsModified = true;
    fDocSet->fIsDirty = true;
    // Every note on Image is collected together with its Stored and Edited flags.
    std::vector<TNoteData> notes;
    for (TAnnotation* note : Annotations()) {
        TNoteData n;
        n.pclX = note->pclX;
        n.pclY = note->pclY;
        n.text = note->toPlainText();
        n.userID = note->UserID;
        n.changedDate = note->ChangedDate;
        n.changedTime = note->ChangedTime;
        n.stored = note->Stored;
        n.edited = note->Edited;
        notes.push_back(n);
    }
    // The page index counts from 1, hence the - 1.
    StoreNotes(*info->fForm->Page(info->fPageIndex - 1), notes);
    fAnnotationsChanged = false;
    btnSaveAnnotations->setEnabled(false);
    if (fTree)
        fTree->FormsChanged(); // the page's and its form's images follow the notes
    emit setChanged();
    return true;
}

TSaveNotes TPageForm::SaveAnnotations(bool PromptToConfirm) {
    KillSizer();
    if (fCurrentImageIsTiff || fCurrentImageIsSmartDoc || Is_Only_A_PCL_File || !fDocSet)
        return TSaveNotes::NotSaved;
    // The notes on screen decide, not the set's flag: a save of the set from the main window
    // clears that flag but has not stored the notes of an open page.
    if (!fAnnotationsChanged) {
        btnSaveAnnotations->setEnabled(false);
        return TSaveNotes::NotSaved;
    }
    if (PromptToConfirm) {
        // Yes goes on to store the notes. No disables Save and reports NotSaved, leaving the flag
        // for the caller to clear.
        const TPromptAnswer answer = AskQuestion("Annotations were changed on this page.  Save them now?",
                                                 TPromptButtons::YesNoCancel);
        if (answer == TPromptAnswer::Cancel)
            return TSaveNotes::Cancelled;
        if (answer == TPromptAnswer::No) {
            btnSaveAnnotations->setEnabled(false);
            return TSaveNotes::NotSaved;
        }
    }
    TInfo* info = Info();
    // Storing fails when authentication is refused, and Save then stays enabled.
    if (!StoreAnnotations())
        return TSaveNotes::NotSaved;
    TSaveNotes result = TSaveNotes::NotSaved;
    // Without an fSaveSet callback, storing alone counts as saved; with one, its result decides.
    // setChanged is emitted either way.
    if (!fSaveSet || fSaveSet()) {
        info->fForm->fIsDirty = false;
        result = TSaveNotes::Saved;
    }
    emit setChanged();
    return result;
}

// ---------------------------------------------------------------- printing

void TPageForm::PrintPage() {
    // Smart forms print through their own path.
    if (fCurrentImageIsSmartDoc) {
        PrintSmartDocPage();
        return;
    }
    TInfo* info = Info();
    // Set pages have their notes dealt with first; a standalone file or a picture prints directly.
    const bool setPage = fDocSet && !Is_Only_A_PCL_File && !fCurrentImageIsTiff;
    if (setPage) {
        if (!info || !info->fForm || !fTree || !fThisPagesNode)
            return;
        // A dirty set that is not authenticated, on a form that does not allow annotating, must
        // authenticate before printing.
        if (!fDocSet->fAuthenticated && fDocSet->fIsDirty && !info->fForm->fCanAnnotate &&
            (!fAuthenticate || !fAuthenticate()))
            return;
        if (SaveAnnotations(true) == TSaveNotes::Cancelled)
            return;
    }
    if (!fPrinterDlg) {
        // The dialog is made once per viewer and kept. Its earlier offer is put back after use, so
        // this page's narrower choices do not stay on it.
        fPrinterDlg = new TfrmPrinterDlg(this);
        FitToScreen(fPrinterDlg);
    }
    TfrmPrinterDlg& dialog = *fPrinterDlg;
    const TPrinterDlgOffer kept = dialog.Offer();
    // One page: no order, no group to choose, duplex as it stands. A plain file's page prints
    // once and without stamps; a picture goes to the printer as it is.
    TPrinterDlgOffer offer;
    // Barcodes and form names are offered except for a standalone PCL file, extra copies for
    // neither that nor a picture, and the GDI choice for anything but a picture.
    offer.barCodes = offer.formNames = !Is_Only_A_PCL_File;
    offer.additionalCopies = !Is_Only_A_PCL_File && !fCurrentImageIsTiff;
    offer.gdi = !fCurrentImageIsTiff;
    offer.duplex = false;
    offer.order = false;
    offer.whatToPrint = false;
    dialog.SetOffer(offer);
    dialog.SetBarcodesAlreadyExistOnPage(fDocSet && fDocSet->fEmbeddedBarcodes);
    const bool confirmed = dialog.Execute();
    dialog.SetOffer(kept);
    if (!confirmed)
        return;

    TPrintRunOptions options = dialog.RunOptions();
    TPrintRunResult run;
    if (fCurrentImageIsTiff) {
        // A picture is printed from fBase straight to the chosen printer, without the print run.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(options.printerName);
        run.started = true;
        run.printerName = options.printerName;
        run.title = QCoreApplication::applicationName();
        run.errors = PrintPictureOnPrinter(fBase, printer, options.allOnLegal, run.title);
        // Success shows in the status bar for 30 seconds; errors go through ShowPrintRunResult.
        if (run.errors.isEmpty())
            statusBar()->showMessage("The picture was sent to " + run.printerName, 30000);
        else
            ShowPrintRunResult(run, statusBar());
        return;
    }
    if (Is_Only_A_PCL_File) {
        if (!PCLBuffer)
            return;
        // A plain file's page prints exactly once.
        options.additionalCopies = 0;
        // The page's PCL text is sent together with the pages before it and the legal-paper
        // choice.
        run = SendPrintJob(PlainPageJobText(PCLBuffer->Page(pclPageNum), options.allOnLegal,
                                            PCLBuffer->PagesBefore(pclPageNum)),
                           options, QFileInfo(fFileName).fileName(), 1);
    } else {
        // The page as the main window's print command adds it: its copies, footers and stamps.
        options.whatToPrint = TWhatToPrint::Selected;
        options.order = TPrintOrder::AsDisplayed;
        // Only this node is printed, in the order shown.
        run = RunPrintWithProgress(this, *fTree, options, {fThisPagesNode});
    }
    ShowPrintRunResult(run, statusBar());
}

// ---------------------------------------------------------------- events

bool TPageForm::eventFilter(QObject* watched, QEvent* event) {
    // Events that reach the filter before ScrollBox or Image exist pass straight through.
    if (!ScrollBox || !Image)
        return QMainWindow::eventFilter(watched, event);
    if (watched == Image) {
        // Mouse moves over the page show the scale and the PCL position under the cursor.
        if (event->type() == QEvent::MouseMove) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QPoint pcl = ScreenToPCL(pos, Zoom());
            fStatus[0]->setText("Scale : " + QString::number(RoundHalfEven(Zoom())) + "%");
            fStatus[1]->setText(QString::number(pcl.x()) + ", " + QString::number(pcl.y()));
        } else if (event->type() == QEvent::MouseButtonPress) {
            // A press on the page drops the sizer, and the release may then add a note.
            KillSizer();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            ImageClick(static_cast<QMouseEvent*>(event)->position().toPoint());
        }
    } else if (watched == ScrollBox->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The wheel scrolls vertically, one step more than the system's lines per notch, and the
        // event is consumed so the scroll area does not scroll a second time. With 3 lines and a
        // step of 20, one notch moves 80 pixels.
        const int lines = QApplication::wheelScrollLines() + 1;
        QScrollBar* bar = ScrollBox->verticalScrollBar();
        bar->setValue(bar->value() + (wheel->angleDelta().y() < 0 ? 1 : -1) * lines * bar->singleStep());
        KillSizer();
        return true;
    } else if (event->type() == QEvent::Enter) {
        // Entering any filtered widget shows its tooltip in the panel.
        if (auto* w = qobject_cast<QWidget*>(watched))
            StatusBarPanel->setText(" " + w->toolTip());
    }
    return QMainWindow::eventFilter(watched, event);
}

void TPageForm::closeEvent(QCloseEvent* event) {
    // Cancel at the save prompt keeps the window open.
    if (SaveAnnotations(true) == TSaveNotes::Cancelled) {
        event->ignore();
        return;
    }
    // The colour is written back in $BBGGRR form, with red in the low byte, so red (255, 0, 0) is
    // stored as 0x0000FF. Only a colour other than white is written, and only a darkness other
    // than 75.
    if (clAnnotation != QColor(255, 255, 255))
        SetAnnotationColor(int(clAnnotation.red() | (clAnnotation.green() << 8) | (clAnnotation.blue() << 16)));
    if (cAnnotationDarkness != 75)
        SetAnnotationDarkness(cAnnotationDarkness);
    event->accept();
}
