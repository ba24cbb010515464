/*
 * Shows a form's HTML in the web view and prints it from there. RenderHTML and RenderRawData both
 * clear fLoaded and hand their bytes to setContent, and the view's loadStarted and loadFinished
 * signals keep fLoaded in step with the browser. PrintSmartDoc first waits on that flag through
 * WaitUntilLoaded. It then renders the page to PDF, rasterises the PDF at 300 dpi and sends the
 * sheets to the printer.
 */
#include "viewer/SmartDoc.h"

#include "docset/DocSet.h"
#include "platform/Clock.h"
#include "viewer/FormBrowser.h"
#include "viewer/ViewerMath.h"

#include <QEventLoop>
#include <QTimer>

TSmartDoc::TSmartDoc(QWidget* parent) : QWebEngineView(parent) {
    // The form page is installed before any content is set, so every page this view loads goes
    // through it.
    setPage(new TFormPage(this));
    setContextMenuPolicy(Qt::NoContextMenu);
    // loadFinished sets the flag whether or not the load succeeded, so fLoaded means "finished",
    // not "shown correctly".
    connect(this, &QWebEngineView::loadStarted, this, [this] { fLoaded = false; });
    connect(this, &QWebEngineView::loadFinished, this, [this] { fLoaded = true; });
}

void TSmartDoc::RenderHTML() {
    fLoaded = false;
    const QByteArray& html = SmartDocHTML.Bytes();
    // A view over kMaxFormPageBytes is never handed to the browser; a one-line notice with its
    // size is shown as text in its place.
    if (html.size() > kMaxFormPageBytes) {
        RenderRawData(QByteArrayLiteral("This form is too large to be shown (") + QByteArray::number(html.size()) +
                          " bytes).",
                      false);
        return;
    }
    setContent(html, HTMLMimeType());
}

void TSmartDoc::RenderRawData(const QByteArray& data, bool keepHTML) {
    fLoaded = false;
    QByteArray page = SmartDocFallbackPage(data, keepHTML);
    // Escaping can make the fallback page larger than its input, so an oversized result is rebuilt
    // as plain text from only the first eighth of the limit.
    if (page.size() > kMaxFormPageBytes)
        page = SmartDocFallbackPage(data.left(kMaxFormPageBytes / 8), false);
    // A page that starts with the UTF-8 byte-order mark is declared UTF-8; any other page is left
    // to the browser's default decoding.
    const bool unicode = page.startsWith("\xEF\xBB\xBF");
    setContent(page, unicode ? QStringLiteral("text/html;charset=UTF-8") : QStringLiteral("text/html"));
}

bool TSmartDoc::WaitUntilLoaded(int timeoutMs) {
    if (fLoaded)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // The loop is re-entered until the page has loaded or the timer has run out; loadFinished and
    // the timeout both quit the loop, so fLoaded is checked again after each.
    while (!fLoaded && timer.isActive())
        loop.exec();
    return fLoaded;
}

void TSmartDoc::SetPageScale(double HTMLPageScale) { setZoomFactor(SmartDocBrowserZoomFactor(HTMLPageScale)); }

TSendResult TSmartDoc::PrintSmartDoc(const QString& printerName, const QString& jobTitle) {
    TSendResult result;
    if (!WaitUntilLoaded()) {
        result.errors << QStringLiteral("The form did not finish loading");
        return result;
    }
    QString title = GetSmartDocTitle();
    if (title.isEmpty())
        title = jobTitle;
    QString error;
    const QByteArray pdf = PrintFormWithPageSetup(*page(), title, Now().date(), &error);
    // When the PDF is empty, rasterising is skipped; error then holds the message from whichever
    // step failed.
    const QList<QImage> sheets = pdf.isEmpty() ? QList<QImage>() : PdfSheets(pdf, 300, &error);
    if (sheets.isEmpty()) {
        result.errors << error;
        return result;
    }
    result = SendSheetsToPrinter(printerName, QStringLiteral("Folioview-") + title, sheets);
    // A form printed without its header and footer says why.
    if (!error.isEmpty())
        result.errors.prepend(error);
    return result;
}
