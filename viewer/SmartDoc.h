#pragma once

#include "print/PrintJobStream.h"
#include "print/SmartDocPrint.h"
#include "viewer/SmartDocData.h"

#include <QWebEngineView>
#include <functional>

class TInfo;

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

    // The page as the browser prints it, with this page set-up's margins and backgrounds; empty
    // with the reason in error when the browser made nothing.
    QByteArray PrintToPdf(const TBrowserPageSetup& setup, QString* error);
    // Prints the page shown on a print queue with the page set-up of ClearPrintOptions: the
    // title (or, without one, jobTitle) and date at the head of each page, its number at the foot.
    TSendResult PrintSmartDoc(const QString& printerName, const QString& jobTitle);

private:
    bool fLoaded = false;
};

// The browser printing of a print run: a hidden browser, made when the run meets its first
// HTML or DIVIR Oda form, prints each one on the run's printer. A form that cannot be printed
// throws, so that the run counts it as not printed.
std::function<void(const TInfo& page)> SmartDocRunPrinter(const QString& printerName, const QString& jobTitle);
