#pragma once

#include "print/PrintJobStream.h"
#include "print/SmartDocPrint.h"
#include "viewer/SmartDocData.h"

#include <QWebEngineView>

// A DIVIR Oda or HTML form in the browser engine. The form is shown and nothing else: no
// scripts, no plug-ins, and no request leaves the package (a form that asks for an outside
// image or style sheet gets nothing and still shows).
class TSmartDoc : public QWebEngineView, public TSmartDocData {
    Q_OBJECT
public:
    explicit TSmartDoc(QWidget* parent = nullptr);

    // Shows SmartDocHTML.
    void RenderHTML();
    // Shows data that is no DIVIR Oda: HTML as a page (with keepHTML), anything else as text.
    void RenderRawData(const QByteArray& data, bool keepHTML = true);
    // Lets events through until the page shown last has loaded, at most timeoutMs. False when it
    // did not load in time.
    bool WaitUntilLoaded(int timeoutMs = 30000);
    // The browser's zoom for a DIVIR Oda page scale in percent.
    void SetPageScale(double HTMLPageScale);

    // Prints the page shown on a print queue with the page set-up of ClearPrintOptions: the
    // title (or, without one, jobTitle) and date at the head of each page, its number at the foot;
    // the sheets go as raster PCL, which a PCL printer reads.
    TSendResult PrintSmartDoc(const QString& printerName, const QString& jobTitle);

private:
    bool fLoaded = false;
};
