#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <string_view>

class QPainter;

// HP-GL/2 drawn onto the viewer's page: lines, rectangles, circles, arcs, wedges, polygons
// with their fills and labels, in the picture frame of the page. Page coordinates are dots at
// 300 per inch from the sheet's top-left corner.
class THPGL2Plotter {
public:
    // The picture frame: its top-left corner on the page and its size, in dots.
    void SetFrame(QPointF anchor, double width, double height);
    void SetAnchor(QPointF anchor) { fAnchor = anchor; }
    void SetFrameWidth(double width);
    void SetFrameHeight(double height);
    QPointF Anchor() const { return fAnchor; }
    // What HP-GL/2 draws is cut at the picture frame.
    QRectF Frame() const { return QRectF(fAnchor, QSizeF(fFrameWidth, fFrameHeight)); }

    // Everything back to the state after IN; the frame stays.
    void Initialize();
    // Runs a block of HP-GL/2 commands; painter may be null when nothing is to be drawn, the
    // state still follows the commands.
    void Run(std::string_view bytes, QPainter* painter);

    QPointF PenOnPage() const;
    void SetPenFromPage(QPointF page);

private:
    struct TFont {
        double heightPoints = 11.5;
        double pitch = 9;        // characters per inch when fixed
        bool proportional = false;
        int symbolSet = 277;     // Roman-8
        int style = 0;           // 0 upright, 1 italic
        int weight = 0;          // stroke weight, 3 bold
        int typeface = 48;       // the plotter's stick font
    };

    void Command(const char name[2], const std::string& text, QPainter* painter);
    QPointF UserToPlotter(QPointF user) const;
    QPointF PlotterToUser(QPointF plotter) const;
    QPointF ToPage(QPointF user) const;
    double PenDots() const;
    void Points(const double* v, int n, QPainter* painter);
    void LineTo(QPointF user, QPainter* painter);
    void Arc(QPointF centre, double sweepDegrees, QPainter* painter, bool wedge);
    void FillPath(const QPainterPath& path, QPainter* painter, bool evenOdd);
    void Label(const std::string& text, QPainter* painter);
    void StrokePath(const QPainterPath& path, QPainter* painter);

    QPointF fAnchor{50, 150};
    double fFrameWidth = 2400;
    double fFrameHeight = 3000;
    // Scaling points in plotter units and the user window mapped onto them.
    QPointF fP1{0, 0};
    QPointF fP2{0, 0};
    bool fScaled = false;
    int fScaleType = 0;
    double fXMin = 0, fXMax = 1, fYMin = 0, fYMax = 1;

    QPointF fPen;                 // user units
    bool fPenDown = false;
    bool fRelative = false;
    int fPenNumber = 0;
    double fPenWidthMm[2] = {0.35, 0.35};
    bool fPolygonMode = false;
    bool fNewSubpath = true;
    QPainterPath fPolygon;
    QPointF fSavedPen;
    bool fSavedPenDown = false;
    int fFillType = 1;
    double fFillParam1 = 0;
    double fFillParam2 = 0;
    char fTerminator = 3;
    bool fTerminatorPrinted = false;
    int fLabelOrigin = 1;
    QPointF fDirection{1, 0};
    TFont fLabelFont;
    double fCharWidthCm = 0; // SI: width and height of a character cell, 0 = from the font
    double fCharHeightCm = 0;
    bool fTransparentData = false; // TD1: control codes in labels are printed as characters
    double fExtraSpace = 0;        // ES: spaces added between a label's characters
    double fExtraLines = 0;        // and lines added between its lines
};
