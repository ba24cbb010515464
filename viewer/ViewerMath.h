#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

#include "codec/Rounding.h"

class TDocSetPage;

// Page dots (cursor positions, measured from the 50/150 dot margins) to image pixels and back,
// for a zoom in percent.
QPoint PCLtoScreen(QPoint p, double zoom);
QPoint ScreenToPCL(QPoint p, double zoom);
// A rectangle of page dots (a found word) on the image at the zoom: its corners converted as
// PCLtoScreen converts points, never thinner than two pixels so it stays visible zoomed out.
QRect PCLRectToScreen(const QRect& dots, double zoom);

// A window's outer rectangle (title bar and frame included) kept on a screen's available area:
// no larger than the area, and moved into it, so its title bar can always be reached.
QRect KeptOnScreen(const QRect& frame, const QRect& available);
// Where the next page viewer opens: one step right of and below the last viewer's outer
// rectangle, within the available area; one that would reach past the area starts again at the
// area's top-left corner.
inline constexpr int kCascadeStep = 20;
QRect CascadedPlace(const QRect& last, const QRect& available);

// What a viewer shows, for its paging controls.
enum class TViewerContent { SetPage, SetForm, PclFile, Picture, FormFile };
// Prev Pg, Next Pg (and their keys) and Go To Page: a page of the set pages through the tree, a
// browser form of the set too but it has no pages to go to; a PCL file pages when it has more
// than one page; a picture or a form opened on its own has nowhere to go.
struct TPaging {
    bool prevNext = false;
    bool goTo = false;
};
TPaging PagingFor(TViewerContent content, int pages);

// Smoothing passes for a picture shown at the given scale.
int CalcNumberOfTimesToAlias(double pageScale, bool monochrome);

// One smoothing pass in place: every inner dot becomes the mean of its four neighbours, rows top
// to bottom, left neighbour already smoothed. The picture keeps its format.
void SmoothPass(QImage& image);
// The picture after that many passes, as SmoothPass would leave it, made without copying the
// picture first or going over the page once a pass: the picture itself is left as it is.
QImage SmoothedPicture(const QImage& picture, int passes);

// The picture at another size as Qt's smooth scaling makes it, but for rounding (at most one
// level apart): a gray picture made less than half its size is scaled where it is, not through
// 32 bits as Qt does, every dot the mean of the dots it covers, each weighted by how much of it
// it covers. Other pictures and sizes are Qt's own.
QImage ScaledPicture(const QImage& picture, QSize size);
// The picture at the size shown. Beside a gray picture may come its blue (a page of grays and
// blue, the gray picture holding red and green): the two are scaled apart, as 32 bits would be
// channel by channel, and shown together.
QImage ShownPicture(const QImage& picture, const QImage& blue, QSize size);
// Such a pair as one 32-bit picture (the gray picture itself when there is no blue).
QImage JoinedPlanes(const QImage& redGreen, const QImage& blue);
// Whether a colour page shown at this zoom (percent of its 300-dpi size) on a screen of this
// pixel ratio is worth taking in 8-bit planes: only when it is shown below half size, where each
// plane is scaled by the mean; larger, the split and the join cost more than the planes save.
bool ColourPageInPlanes(double zoom, double pixelRatio);

// The zoom steps of the viewer buttons: the factor ReSizeImage is given, or 0 for no change.
int ZoomInFactor(double zoom);
int ZoomOutFactor(double zoom);

// Line height of a note on screen: one 50-dot line at the zoom.
inline int AnnotationHeight(double zoom) { return RoundHalfEven(50.0 * zoom / 100.0); }
// The small downward shift the viewer gives note positions.
inline int AnnotationShift(double zoom) { return RoundHalfEven(zoom * 10.0 / 100.0); }

// One line of a note as the package stores it.
struct TStoredNoteLine {
    int x = 0;
    int y = 0;
    QString content;
    QString userId;
    QString source;
    QString date;
    QString time;
};

// One note as the viewer holds it.
struct TNoteData {
    int pclX = 0;
    int pclY = 0;
    QString text;
    QString userID;
    QString changedDate;
    QString changedTime;
    // The lines the note was read from (none for a new note), and whether its text was changed
    // since: the lines of a note nobody edited are the package's, not the viewer's.
    std::vector<TStoredNoteLine> stored;
    bool edited = false;
};

// The question of "Del Text" for a note with this text.
QString DeleteNoteQuestion(const QString& text);

// The notes a page's stored annotations make: consecutive lines with the same X and a growing Y
// form one multi-line note.
std::vector<TNoteData> MergeStoredAnnotations(const TDocSetPage& page);

// A note's anchor is the page position of its first line in dots, the position stored in the set
// and printed. On screen the note's top-left corner stands a little above it.
QPoint NoteTopLeft(QPoint anchor, double zoom);
// The anchor of a note whose top-left corner the user put at topLeft.
QPoint NoteAnchor(QPoint topLeft, double zoom);

// Dots between the lines of a note: one line of the engine's default spacing.
inline constexpr int kNoteLineDots = 50;

// Replaces the page's stored annotations. A note nobody edited gives back the lines it was read
// from, byte for byte, with its author and date; when it was moved, every line moves with its
// anchor. Any other note that is not blank gives one line per line of text, upper case as it was
// shown: the first at the note's anchor, each further one kNoteLineDots below. Anchors are kept
// as they are, so a note nobody moved is stored where it was, at any zoom.
void StoreNotes(TDocSetPage& page, const std::vector<TNoteData>& notes);

// Zoom of a DIVIR Oda page, in percent of the browser's own size: in by half as much again up to
// 400, out by half down to 25; the browser gets the rounded value.
inline constexpr double kSmartDocMaxScale = 400.0;
inline constexpr double kSmartDocMinScale = 25.0;
double SmartDocZoomIn(double HTMLPageScale);
double SmartDocZoomOut(double HTMLPageScale);
double SmartDocBrowserZoomFactor(double HTMLPageScale);
