#include "print/PclPrintPages.h"

#include "platform/Log.h"
#include "pcl/PCLBuffer.h"
#include "pcl/PageRender.h"
#include "pcl/PageSequence.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <cmath>

QByteArray PrintablePageCommands(const QByteArray& pagePcl) {
    TQXRMemoryStream page(pagePcl);
    TPCLBuffer buffer;
    buffer.LoadFromStream(page);
    buffer.ParseEntirePCL();
    return buffer.GetPCLCommands().Bytes();
}

namespace {

bool IsLetter(const QString& size) {
    const QString upper = size.toUpper();
    return upper == QLatin1String("LTR") || upper == QLatin1String("LETTER");
}

// Held Control prints the page in colour as the screen shows it (a check of what the
// monochrome print drops). Only a real GUI has a keyboard to ask.
bool ControlHeld() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

} // namespace

bool GDI_PageSetup(QPrinter& printer, const QString& pageSize, bool duplex, const QString& orientation,
                   bool& canReset) {
    const QPageSize size(IsLetter(pageSize) ? QPageSize::Letter : QPageSize::Legal);
    const QPageLayout::Orientation turn = orientation.toUpper() == QLatin1String("LANDSCAPE") ? QPageLayout::Landscape
                                                                                              : QPageLayout::Portrait;
    printer.setDuplex(duplex ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);
    canReset = printer.setPageSize(size) && printer.setPageOrientation(turn);
    if (!canReset)
        LogLine(QStringLiteral("GDI_PageSetup while GDI printing 2 ") + pageSize);
    return canReset;
}

namespace {

class TGdiRun {
public:
    TGdiRun(QPrinter& printer) : fPrinter(printer) {}

    bool NewPage(const QString& size, bool duplex, const QString& orientation) {
        bool canReset = false;
        const bool ok = GDI_PageSetup(fPrinter, size, duplex, orientation, canReset);
        if (!fPainter.isActive())
            return Begin();
        if (ok && canReset)
            return fPrinter.newPage();
        // A printer that cannot change the page in place gets a document per page.
        fPainter.end();
        return Begin();
    }
    bool Begin() { return fPainter.begin(&fPrinter); }
    void Abort() {
        if (fPainter.isActive()) {
            fPrinter.abort();
            fPainter.end();
        }
    }
    void End() {
        if (fPainter.isActive())
            fPainter.end();
    }
    bool Open() const { return fPainter.isActive(); }

    void Draw(const QImage& page) {
        const int resolution = fPrinter.resolution();
        const QRect paint = fPrinter.pageLayout().paintRectPixels(resolution);
        const int width = paint.width() - paint.left();
        const int height = int(std::nearbyint(double(page.height()) * resolution / 300.0)) - paint.top() - 50;
        fPainter.drawText(0, 0, QStringLiteral(" "));
        fPainter.drawImage(QRect(0, 0, width, height), page, QRect(20, 60, page.width() - 20, page.height() - 60));
    }

private:
    QPrinter& fPrinter;
    QPainter fPainter;
};

} // namespace

void DrawJobPages(const QByteArray& job, const TRasterOptions& look, const TJobPageSink& take) {
    TPCLBuffer buffer;
    buffer.LoadFromString(job);
    buffer.ParseEntirePCL();
    // The job's pages in order: each is drawn where the pages before it left the printer.
    TPageSequence pages(look);
    QByteArray size = "LGL";
    const int count = buffer.GetPageCount();
    for (int p = 1; p <= count; ++p) {
        const QByteArray pagePcl = buffer.GetPCLPage(p)->Bytes();
        TJobPage page;
        page.number = p;
        page.count = count;
        page.setup = PrintedPageSetup(pagePcl, size);
        size = page.setup.size;
        page.image = pages.Draw(pagePcl, IsLetterSize(size)).image;
        if (!take(page))
            return;
    }
}

TPicturePrintResult PrintJobAsPictures(const QByteArray& job, QPrinter& printer, const QString& title,
                                       QString& currentPageSize, const TSendProgress& progress) {
    TPicturePrintResult result;
    currentPageSize = QStringLiteral("LGL");
    printer.setDocName(title);

    const bool colour = ControlHeld();
    // Paper gets black ink as a PCL printer puts it; held Control shows the screen's page.
    TRasterOptions options;
    options.depth = colour ? 8 : 1;
    options.fillColor = 0xFF0000;
    options.forScreen = colour;
    TGdiRun run(printer);
    try {
        DrawJobPages(job, options, [&](const TJobPage& page) {
            currentPageSize = QString::fromLatin1(page.setup.size);
            // The printer's sheet turns with the page, so a landscape page prints whole.
            const QString orientation = page.image.width() > page.image.height() ? QStringLiteral("LANDSCAPE")
                                                                                 : QStringLiteral("PORTRAIT");
            if (page.number == 1) {
                bool canReset = false;
                GDI_PageSetup(printer, currentPageSize, page.setup.duplex, orientation, canReset);
                if (!run.Begin())
                    throw EFolioError(QStringLiteral("The printer document could not be started."));
            } else if (!run.NewPage(currentPageSize, page.setup.duplex, orientation)) {
                throw EFolioError(QStringLiteral("The printer refused a new page."));
            }
            run.Draw(page.image);
            ++result.pagesDrawn;
            if (progress && !progress(page.number, page.count)) {
                run.Abort();
                result.aborted = result.cancelled = true;
                return false;
            }
            return true;
        });
    } catch (const EFolioError& e) {
        result.error = QStringLiteral("GDI Printer error: ") + printer.printerName() + "\n" + e.Message() + "\n";
        run.Abort();
        result.aborted = true; // the printer document is given up: no later page can go into it
    }
    if (result.pagesDrawn == 0) {
        // Nothing was printed. Opening a document only to abort it is what a spooler allows; Qt's
        // printers cannot abort once begun and would put out a blank sheet.
        result.aborted = true;
    } else if (colour) {
        run.Abort();
        result.aborted = true;
        result.pagesDrawn = 0;
    } else if (!result.aborted) {
        run.End();
    }
    return result;
}
