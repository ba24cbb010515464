/*
 * Turns a form's HTML into printed PDF and page pictures without a window. Every TFormPage uses
 * one shared engine profile (FormProfile) whose interceptor, navigation check and window refusal
 * allow nothing but the form's own data or about address. LoadForm puts the HTML into a page, and
 * WaitFor runs a nested event loop until loadFinished arrives. PrintFormToPdf then asks the engine
 * for a PDF and waits up to a minute for its callback, and PdfSheets reads that PDF back through a
 * temporary file and draws each page on white. The public entry points chain these steps and
 * report any failure through an optional error string; the ones that create their own page first
 * check EngineMayStart.
 */
#include "viewer/FormBrowser.h"

#include "docset/DocSet.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "viewer/SmartDocData.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <QFile>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

// The page itself arrives as a data address; everything else a form asks for is refused.
bool IsFormItself(const QUrl& url) {
    // The scheme is lower-cased before the comparison, so DATA: or About: also count as the form
    // itself.
    const QString scheme = url.scheme().toLower();
    return scheme == u"data" || scheme == u"about";
}

// Installed on the shared profile, so it sees every request that any TFormPage makes, including
// images, style sheets and frames, and blocks each one that is not the form itself before it goes
// out.
class TFormRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!IsFormItself(info.requestUrl()))
            info.block(true);
    }
};

// Runs the event loop until done() holds or the time is up.
template <typename Done> bool WaitFor(Done done, int timeoutMs) {
    // Polls done() every 10 ms from inside a nested event loop, and the single-shot limit quits
    // that loop at the deadline. Because the loop processes the application's events, callbacks
    // such as loadFinished or the PDF answer can arrive during the wait.
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    tick.start();
    // When done() already holds, the loop is skipped entirely and no time is spent waiting.
    if (!done())
        loop.exec();
    // done() is checked once more after the loop, so a condition that came true at the deadline
    // still counts as success.
    return done();
}

} // namespace

QWebEngineProfile* FormProfile() {
    // Built once, on the first call, and parented to the application object, so it lives as long
    // as the application does. Every TFormPage shares this profile, along with its interceptor and
    // settings.
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        p->setUrlRequestInterceptor(new TFormRequestGuard(p));
        // A memory cache and no persistent cookies keep the profile from writing anything to disk.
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
        // With the built-in error pages off, no engine error text takes the place of the form.
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        // This is only the default. PrintFormToPdf sets backgrounds on each page from its set-up.
        s->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
        return p;
    }();
    return profile;
}

// Every page is made on the shared form profile, so the interceptor and settings above apply to
// it.
TFormPage::TFormPage(QObject* parent) : QWebEnginePage(FormProfile(), parent) {}

// Navigation type and frame are ignored: only the form's own data or about address is accepted,
// and a link or redirect to anything else goes nowhere.
bool TFormPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return IsFormItself(url); }

// Returning null refuses every request to open a new window or tab.
QWebEnginePage* TFormPage::createWindow(WebWindowType) { return nullptr; }

QByteArray PrintFormToPdf(QWebEnginePage& page, const TBrowserPageSetup& setup, QString* error) {
    // This is set on the page's own settings, so the choice also holds for the page's later prints
    // until it is set again.
    page.settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, setup.printBackground);
    // The answer may come after the wait gave up on it: it then lands in the shared state only.
    struct TAnswer {
        QByteArray pdf;
        bool done = false;
    };
    // The shared state is captured by value, so the callback can still write safely after this
    // function has returned.
    auto answer = std::make_shared<TAnswer>();
    page.printToPdf(
        [answer](const QByteArray& bytes) {
            answer->pdf = bytes;
            answer->done = true;
        },
        BrowserPageLayout(setup));
    // The wait lasts sixty seconds at most. An empty PDF also counts as failure, so callers can
    // treat an empty result as the only sign of an error.
    if (!WaitFor([&] { return answer->done; }, 60000) || answer->pdf.isEmpty()) {
        if (error)
            *error = QStringLiteral("The browser could not print the form");
        return QByteArray();
    }
    return answer->pdf;
}

namespace {

// The engine ends the whole program when it is started for root with its sandbox on (the sandbox
// cannot work for root); asked to, it runs without one.
bool EngineMayStart(QString* error) {
    if (geteuid() != 0 || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")) ||
        qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1)
        return true;
    if (error)
        *error = QStringLiteral("The browser engine does not run for root with its sandbox: set "
                                "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox to draw DIVIR Oda and HTML forms");
    return false;
}

// Loads the form into the page and waits until it has loaded.
bool LoadForm(TFormPage& page, const QByteArray& html, const QString& mimeType, QString* error) {
    // The check comes before loading, because setContent carries the bytes as a data address, and
    // kMaxFormPageBytes is the most the engine takes that way. The error names the actual size.
    if (html.size() > kMaxFormPageBytes) {
        if (error)
            *error = QStringLiteral("The form is too large for the browser (%1 bytes)").arg(html.size());
        return false;
    }
    bool loaded = false;
    // Any loadFinished counts, whether or not it reports success. A failed load shows up later,
    // when printing yields nothing.
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded] { loaded = true; });
    page.setContent(html, mimeType);
    // Loading gets thirty seconds.
    if (!WaitFor([&] { return loaded; }, 30000)) {
        if (error)
            *error = QStringLiteral("The form did not finish loading");
        return false;
    }
    return true;
}

} // namespace

QList<QImage> PdfSheets(const QByteArray& pdf, int dpi, QString* error) {
    QTemporaryDir work;
    // The file lies inside the temporary folder, which QTemporaryDir removes together with its
    // contents when this function returns.
    QFile file(work.filePath(QStringLiteral("form.pdf")));
    try {
        // A missing folder and a failed write both surface as EFolioError, so one catch turns
        // either into the error text and an empty list.
        if (!work.isValid())
            throw EFolioError(QStringLiteral("No temporary folder for the printed form"));
        WriteFileAtomically(file.fileName(), pdf);
    } catch (const EFolioError& e) {
        if (error)
            *error = e.Message();
        return {};
    }
    QPdfDocument document;
    // A document with no pages is treated like one that could not be read.
    if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() < 1) {
        if (error)
            *error = QStringLiteral("The printed form could not be read back");
        return {};
    }
    QList<QImage> sheets;
    for (int p = 0; p < document.pageCount(); ++p) {
        const QSizeF points = document.pagePointSize(p);
        // PDF sizes are in points, 72 to the inch, so pixels are points × dpi / 72. A 595 × 842
        // point page at 300 dpi becomes 2479 × 3508 pixels.
        const QSize size(qRound(points.width() * dpi / 72.0), qRound(points.height() * dpi / 72.0));
        const QImage drawn = document.render(p, size);
        // One page that cannot be drawn fails the whole document: no partial list is returned.
        if (drawn.isNull()) {
            if (error)
                *error = QStringLiteral("The printed form could not be drawn");
            return {};
        }
        // On white paper, as printed.
        QImage sheet(drawn.size(), QImage::Format_RGB32);
        // The sheet is opaque RGB32, so any transparent parts of the render come out as white
        // paper.
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.drawImage(0, 0, drawn);
        // The painter is ended before the sheet goes into the list, so all drawing on it is
        // finished.
        painter.end();
        sheets << sheet;
    }
    return sheets;
}

QImage RenderFormPage(const QByteArray& html, const QString& mimeType, int dpi, QString* error) {
    // For root without the sandbox flag, the engine would end the program, so this check comes
    // before any page is made.
    if (!EngineMayStart(error))
        return QImage();
    TFormPage page;
    if (!LoadForm(page, html, mimeType, error))
        return QImage();
    // Printed with the ClearPrintOptions set-up, but without the title, date and page-number
    // stamps that PrintFormWithPageSetup adds.
    const QByteArray pdf = PrintFormToPdf(page, ClearPrintOptions(), error);
    if (pdf.isEmpty())
        return QImage();
    const QList<QImage> sheets = PdfSheets(pdf, dpi, error);
    // Only the first sheet is returned; later pages of a long form are left out.
    return sheets.isEmpty() ? QImage() : sheets.first();
}

QByteArray PrintFormWithPageSetup(QWebEnginePage& page, const QString& title, const QDate& date, QString* error) {
    const TBrowserPageSetup setup = ClearPrintOptions();
    const QByteArray pdf = PrintFormToPdf(page, setup, error);
    if (pdf.isEmpty())
        return pdf;
    // Without its header and footer the form still prints; the reason is told.
    return StampPageSetup(pdf, setup, title, date, error);
}

QByteArray PrintFormWithPageSetup(const TBrowserContent& content, const QString& title, const QDate& date,
                                  QString* error) {
    if (!EngineMayStart(error))
        return QByteArray();
    // The page is local, so it and its engine resources go away when this function returns, after
    // printing has finished.
    TFormPage page;
    if (!LoadForm(page, content.html, content.mimeType, error))
        return QByteArray();
    return PrintFormWithPageSetup(page, title, date, error);
}

QByteArray PrintedFormPdf(const TInfo& page, const QDate& date, QString* error) {
    // Without the stored data stream there is nothing to print, and the reason is given.
    const TQXRMemoryStream* fill = page.GetFill();
    if (!fill) {
        if (error)
            *error = QStringLiteral("The page has no data");
        return QByteArray();
    }
    const TBrowserContent content = BrowserContentOf(fill->Bytes());
    // The header's title comes from FormPrintTitle, which is given both the decoded content and
    // the page.
    return PrintFormWithPageSetup(content, FormPrintTitle(content, page), date, error);
}

std::function<QList<QImage>(const TInfo& page)> BrowserFormPrinter() {
    // The returned function holds no state, and each call prints with the date from Now() at that
    // moment.
    return [](const TInfo& page) {
        QString error;
        const QByteArray pdf = PrintedFormPdf(page, Now().date(), &error);
        // PdfSheets is skipped when no PDF came back, so error keeps the reason from whichever
        // step failed first.
        QList<QImage> sheets = pdf.isEmpty() ? QList<QImage>() : PdfSheets(pdf, 300, &error);
        // A failure becomes an exception carrying that reason, because the function handed to the
        // print run has no error parameter.
        if (sheets.isEmpty())
            throw std::runtime_error(error.toStdString());
        return sheets;
    };
}
