#pragma once

#include "print/SmartDocPrint.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWebEnginePage>

class QWebEngineProfile;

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
