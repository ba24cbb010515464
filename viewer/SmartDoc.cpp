#include "viewer/SmartDoc.h"

#include "docset/DocSet.h"
#include "platform/Clock.h"
#include "viewer/FormBrowser.h"
#include "viewer/ViewerMath.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <stdexcept>

TSmartDoc::TSmartDoc(QWidget* parent) : QWebEngineView(parent) {
    setPage(new TFormPage(this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadStarted, this, [this] { fLoaded = false; });
    connect(this, &QWebEngineView::loadFinished, this, [this] { fLoaded = true; });
}

void TSmartDoc::RenderHTML() {
    fLoaded = false;
    const QByteArray& html = SmartDocHTML.Bytes();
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
    if (page.size() > kMaxFormPageBytes)
        page = SmartDocFallbackPage(data.left(kMaxFormPageBytes / 8), false);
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
    while (!fLoaded && timer.isActive())
        loop.exec();
    return fLoaded;
}

void TSmartDoc::SetPageScale(double HTMLPageScale) { setZoomFactor(SmartDocBrowserZoomFactor(HTMLPageScale)); }

QByteArray TSmartDoc::PrintToPdf(const TBrowserPageSetup& setup, QString* error) {
    if (!WaitUntilLoaded()) {
        if (error)
            *error = QStringLiteral("The form did not finish loading");
        return QByteArray();
    }
    return PrintFormToPdf(*page(), setup, error);
}

TSendResult TSmartDoc::PrintSmartDoc(const QString& printerName, const QString& jobTitle) {
    TSendResult result;
    const TBrowserPageSetup setup = ClearPrintOptions();
    QString error;
    QByteArray pdf = PrintToPdf(setup, &error);
    if (pdf.isEmpty()) {
        result.errors << error;
        return result;
    }
    QString title = GetSmartDocTitle();
    if (title.isEmpty())
        title = jobTitle;
    QString stampError;
    pdf = StampPageSetup(pdf, setup, title, Now().date(), &stampError);
    result = SendPdfToPrinter(printerName, QStringLiteral("Folioview-") + title, pdf);
    if (!stampError.isEmpty())
        result.errors.prepend(stampError);
    return result;
}

std::function<void(const TInfo& page)> SmartDocRunPrinter(const QString& printerName, const QString& jobTitle) {
    // The hidden browser lives as long as the run's copy of this function.
    auto browser = std::make_shared<std::unique_ptr<TSmartDoc>>();
    return [browser, printerName, jobTitle](const TInfo& page) {
        if (!*browser) {
            *browser = std::make_unique<TSmartDoc>();
            (*browser)->setAttribute(Qt::WA_DontShowOnScreen);
            (*browser)->resize(0, 0);
        }
        TSmartDoc& doc = **browser;
        TQXRMemoryStream* fill = page.GetFill();
        if (!fill || !page.fForm)
            throw std::runtime_error("the page has no data");
        if (page.fForm->fDataFormat == fmtHTML)
            doc.LoadHTMLData(*fill);
        else if (!doc.LoadXMLSmartDoc(*fill) || !doc.GetSmartDocHTML())
            throw std::runtime_error("no DIVIR Oda view in the page");
        if (!doc.HasHTMLData())
            throw std::runtime_error("the page is empty");
        doc.RenderHTML();
        const TSendResult sent = doc.PrintSmartDoc(printerName, jobTitle);
        if (sent.jobId == 0)
            throw std::runtime_error(sent.errors.join(u'\n').toStdString());
    };
}
