#pragma once

#include "print/SmartDocPrint.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QWebEnginePage>
#include <functional>

class QWebEngineProfile;
class TInfo;
struct TBrowserContent;

// The browser engine as forms get it, without a window: one profile that stores nothing on disk,
// refuses every request that is not the form itself (outside images, style sheets, frames,
// scripts), runs no scripts and no plug-ins.
QWebEngineProfile* FormProfile();

// A page of that profile whose links lead nowhere and which opens no other window.
class TFormPage : public QWebEnginePage {
public:
    explicit TFormPage(QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

// The largest page the engine takes in one piece (it arrives as a data address).
inline constexpr qsizetype kMaxFormPageBytes = 2 * 1024 * 1024 - 4096;

// The page as the browser prints it with this set-up's paper, margins and backgrounds; empty with
// the reason in error when the engine made nothing within a minute.
QByteArray PrintFormToPdf(QWebEnginePage& page, const TBrowserPageSetup& setup, QString* error);

// A form without any window: loads the HTML (with its MIME type), prints it with the browser page
// set-up and draws the first printed page at dpi. A null image, with the reason in error, when
// the form did not load or print.
QImage RenderFormPage(const QByteArray& html, const QString& mimeType, int dpi, QString* error);

// The pages of a PDF drawn at dpi on white paper, one picture a page. Empty, with the reason in
// error, when it cannot be read.
QList<QImage> PdfSheets(const QByteArray& pdf, int dpi, QString* error);

// A form as the browser prints it in a print run or from the viewer: the page set-up of
// ClearPrintOptions, with title and date at the head of each sheet and "Page p of P" at its foot.
// Empty, with the reason in error, when the form did not load or print; printed without the
// header and footer when they could not be added, with that reason in error.
QByteArray PrintFormWithPageSetup(QWebEnginePage& page, const QString& title, const QDate& date, QString* error);
// The same for a form's content, without any window.
QByteArray PrintFormWithPageSetup(const TBrowserContent& content, const QString& title, const QDate& date,
                                  QString* error);

// A package's DIVIR Oda or HTML page as printed, under its own title (FormPrintTitle), as
// PDF: what the print run draws as sheets.
QByteArray PrintedFormPdf(const TInfo& page, const QDate& date, QString* error);

// The print run's browser: the sheets of each DIVIR Oda or HTML page at 300 dots an inch, printed
// today. Throws when a form cannot be printed.
std::function<QList<QImage>(const TInfo& page)> BrowserFormPrinter();
