#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

#include "pcl/PageRender.h"

class QPrinter;
struct TRasterOptions;

// The pieces of printing that run the PCL engine. Kept apart from the job, which works on the
// document set, so that neither side sees the other's declarations.

// A page's PCL as the printer gets it: the stream as the scanner emits it, form feeds dropped.
QByteArray PrintablePageCommands(const QByteArray& pagePcl);

// Sets paper, duplex and orientation for the next page; false when the printer refused the
// layout. canReset tells whether the next page can follow in the same document.
bool GDI_PageSetup(QPrinter& printer, const QString& pageSize, bool duplex, const QString& orientation, bool& canReset);

// How far sending has come (bytes written, or pages drawn, of the whole); false cancels.
using TSendProgress = std::function<bool(qint64 done, qint64 total)>;

// One page of a finished job as the printer's drawing surface gets it.
struct TJobPage {
    int number = 0; // from 1
    int count = 0;  // of the job
    QImage image;
    TPrintedPageSetup setup; // its paper (the page's own, else that of the pages before) and duplex
};
// Answers false to stop.
using TJobPageSink = std::function<bool(const TJobPage&)>;
// Draws the pages of a job in order with the device options given (the sheet is each page's).
void DrawJobPages(const QByteArray& job, const TRasterOptions& look, const TJobPageSink& take);

// Draws every page of a finished job on the printer as a picture of the page, the way a
// printer without PCL gets it. currentPageSize is the job's page size, updated as the pages go.
struct TPicturePrintResult {
    int pagesDrawn = 0;
    bool aborted = false; // the printer document was given up (no pages, a failure, Control held, a cancel)
    bool cancelled = false;
    QString error; // why, when a failure gave it up
};
TPicturePrintResult PrintJobAsPictures(const QByteArray& job, QPrinter& printer, const QString& title,
                                       QString& currentPageSize, const TSendProgress& progress = {});
