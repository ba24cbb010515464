#pragma once

#include "print/PrintJobStream.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

// The page set-up of a browser print: header and footer in the browser's codes ("&w" the title,
// "&d" the date, "&p" and "&P" page and pages, "&b" the next section: left, centre, right),
// margins in inches, backgrounds printed. A page wider than the paper is shrunk to it by the
// engine itself.
struct TBrowserPageSetup {
    QString header;
    QString footer;
    double marginLeft = 0;
    double marginRight = 0;
    double marginTop = 0;
    double marginBottom = 0;
    bool printBackground = false;
};

// The set-up every DIVIR Oda and HTML print uses: the title and date at the head, "Page p of P"
// at the foot, 0.75-inch margins, backgrounds.
TBrowserPageSetup ClearPrintOptions();

// One header or footer line, its sections left, centre and right.
struct TPageSetupLine {
    QString left;
    QString center;
    QString right;
};
TPageSetupLine ExpandPageSetupCodes(const QString& codes, const QString& title, const QDate& date, int page, int pages);

// The page layout a browser print of this set-up is made with, on letter paper.
QPageLayout BrowserPageLayout(const TBrowserPageSetup& setup);

// Puts the header and footer lines on every page of a PDF the browser printed. The PDF comes back
// unchanged, with the reason in error, when it cannot be stamped.
QByteArray StampPageSetup(const QByteArray& pdf, const TBrowserPageSetup& setup, const QString& title,
                          const QDate& date, QString* error);

// Prints the sheets of a form the browser printed (pictures at 300 dots an inch) on a queue as
// one raw PCL job of raster pages on letter paper: what a PCL printer reads.
TSendResult SendSheetsToPrinter(const QString& printerName, const QString& title, const QList<QImage>& sheets);
