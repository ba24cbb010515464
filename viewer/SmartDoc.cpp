#include "viewer/SmartDoc.h"

#include "docset/DocSet.h"
#include "platform/Clock.h"
#include "viewer/ViewerMath.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>
#include <stdexcept>

namespace {

// The page itself arrives as a data address; everything else a form asks for is refused.
bool IsPackageData(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"data" || scheme == u"about";
}

class TFormRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!IsPackageData(info.requestUrl()))
            info.block(true);
    }
};

// Links in a form lead nowhere: the browser stays on the form.
class TFormPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return IsPackageData(url); }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// One profile for every form: nothing is stored on disk, and the request guard sits in front.
QWebEngineProfile* FormProfile() {
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        p->setUrlRequestInterceptor(new TFormRequestGuard(p));
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        s->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
        return p;
    }();
    return profile;
}

// setContent hands the page over as a data address, which the engine takes up to this size.
constexpr qsizetype kMaxPageBytes = 2 * 1024 * 1024 - 4096;

} // namespace

TSmartDoc::TSmartDoc(QWidget* parent) : QWebEngineView(parent) {
    setPage(new TFormPage(FormProfile(), this));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadStarted, this, [this] { fLoaded = false; });
    connect(this, &QWebEngineView::loadFinished, this, [this] { fLoaded = true; });
}

void TSmartDoc::RenderHTML() {
    fLoaded = false;
    const QByteArray& html = SmartDocHTML.Bytes();
    if (html.size() > kMaxPageBytes) {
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
    if (page.size() > kMaxPageBytes)
        page = SmartDocFallbackPage(data.left(kMaxPageBytes / 8), false);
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
    page()->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, setup.printBackground);
    // The answer may come after a timeout gave up on it: it then lands in the shared state only.
    struct TAnswer {
        QByteArray pdf;
        bool done = false;
    };
    auto answer = std::make_shared<TAnswer>();
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    page()->printToPdf(
        [answer, guard](const QByteArray& bytes) {
            answer->pdf = bytes;
            answer->done = true;
            if (guard)
                guard->quit();
        },
        BrowserPageLayout(setup));
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(60000);
    while (!answer->done && timer.isActive())
        loop.exec();
    const QByteArray pdf = answer->pdf;
    const bool done = answer->done;
    if (!done || pdf.isEmpty()) {
        if (error)
            *error = QStringLiteral("The browser could not print the form");
        return QByteArray();
    }
    return pdf;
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
