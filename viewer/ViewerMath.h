#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

class TDocSetPage;

// Nearest integer, halves to the even neighbour: the rounding of the engine and the viewer.
int RoundHalfEven(double value);

// Page dots (cursor positions, measured from the 50/150 dot margins) to image pixels and back,
// for a zoom in percent.
QPoint PCLtoScreen(QPoint p, double zoom);
QPoint ScreenToPCL(QPoint p, double zoom);

// Smoothing passes for a picture shown at the given scale.
int CalcNumberOfTimesToAlias(double pageScale, bool monochrome);

// One smoothing pass in place: every inner dot becomes the mean of its four neighbours, rows top
// to bottom, left neighbour already smoothed. The picture keeps its format.
void SmoothPass(QImage& image);

// The zoom steps of the viewer buttons: the factor ReSizeImage is given, or 0 for no change.
int ZoomInFactor(double zoom);
int ZoomOutFactor(double zoom);

// Line height of a note on screen: one 50-dot line at the zoom.
inline int AnnotationHeight(double zoom) { return RoundHalfEven(50.0 * zoom / 100.0); }
// The small downward shift the viewer gives note positions.
inline int AnnotationShift(double zoom) { return RoundHalfEven(zoom * 10.0 / 100.0); }

// One note as the viewer holds it.
struct TNoteData {
    int pclX = 0;
    int pclY = 0;
    QString text;
    QString userID;
    QString changedDate;
    QString changedTime;
};

// The notes a page's stored annotations make: consecutive lines with the same X and a growing Y
// form one multi-line note.
std::vector<TNoteData> MergeStoredAnnotations(const TDocSetPage& page);

// A note on screen at (left, top) in the scroll area's content coordinates.
struct TNoteOnScreen {
    int left = 0;
    int top = 0;
    TNoteData data;
};

// Replaces the page's stored annotations with one per line of each note that is not blank.
void StoreNotes(TDocSetPage& page, const std::vector<TNoteOnScreen>& notes, double zoom);
