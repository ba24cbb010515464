#include "print/PrintJobStream.h"

#include "docset/PageStream.h"
#include "docset/Stamps.h"
#include "platform/Ansi.h"
#include "print/PclCommands.h"
#include "print/PclPrintPages.h"
#include "print/RawPrinter.h"

#include "codec/PclDefinitions.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPrinter>

namespace {

const QByteArray kEsc("\x1b");

QByteArray SizeCommand(const QString& pageSize) {
    return IsLetterPageSize(pageSize) ? PclSizeLetter() : PclSizeLegal();
}

QByteArray DefinitionsOf(const QByteArray& pcl) {
    const std::string kept = pcldefs::Definitions(std::string_view(pcl.constData(), std::size_t(pcl.size())));
    return QByteArray(kept.data(), qsizetype(kept.size()));
}

} // namespace

QByteArray TQXRPrintJobStream::PagePreamble() {
    return kEsc + "*p0Y" + kEsc + "&l0L" + kEsc + "&l6D" + kEsc + "&l3E" + kEsc + "(8U" + kEsc + "(s0P" + kEsc +
           "(s10.00H" + kEsc + "(s10.00V" + kEsc + "(s0S" + kEsc + "(s0B" + kEsc + "(s3T" + kEsc + "*b0M" + kEsc +
           "*v0N" + kEsc + "*v0O" + kEsc + "*v0T" + kEsc + "*c0a0b1P";
}

void TQXRPrintJobStream::Reset() {
    AppendStr(PclReset());
    // The reset took the temporary fonts and macros of the pages before.
    fHeldForm = nullptr;
    fHeldPage = 0;
}

QByteArray TQXRPrintJobStream::PrintedFill(const QByteArray& fill) const {
    TQXRMemoryStream copy(fill);
    if (FPrintAllOnLegal)
        copy.ChangeString(PclSizeLetter(), PclSizeLegal());
    return PrintablePageCommands(copy.Bytes());
}

QByteArray TQXRPrintJobStream::EarlierDefinitions(const TInfo& aPage) const {
    // The earlier pages as this job would have written them, stamps and all left out: none of
    // those defines anything.
    QByteArray earlier;
    for (const TPageStream& page : EarlierPagesOf(aPage))
        earlier += PrintedFill(page.fill) + page.templ;
    return DefinitionsOf(earlier);
}

void TQXRPrintJobStream::AddPCLPage(const TInfo& aPage) {
    TDocSetForm* form = aPage.fForm;
    if (!form || form->fDataFormat != fmtDEFAULT)
        return;
    // A node without a real page (a form with no pages) has nothing to print.
    if (aPage.fPageIndex < 1 || aPage.fPageIndex > form->NumberofPages())
        return;
    TDocSetPage& page = *form->Page(aPage.fPageIndex - 1);
    const TPageStream stream = PageOf(aPage);
    // The page may use the soft fonts, macros and patterns of the pages before it in its form.
    // The printer holds them when the page before went out just before this one; otherwise
    // (a selection, a remainder, a reprint) their definitions go first.
    const bool follows = fHeldForm == form && fHeldPage == aPage.fPageIndex - 1;
    const QByteArray definitions = aPage.fPageIndex > 1 && !follows ? EarlierDefinitions(aPage) : QByteArray();

    const QString formName = form->fName;
    const QString pageSize = FPrintAllOnLegal ? QStringLiteral("LGL") : form->fPageSize;

    BeginSheet(pageSize, form, aPage.fPageIndex);
    AppendStr(definitions);
    AppendStr(PagePreamble());
    AppendStr(form->fOrientation == pclPortrait || form->fOrientation == pclNoOrientationSpecified
                  ? PclOrientPortrait()
                  : PclOrientLandscape());

    AppendStr(PrintedFill(stream.fill));

    if ((fPrinting || fPDF) && page.HasAnnotations()) {
        std::unique_ptr<TQXRMemoryStream> annotations = page.GetAnnotationsAsPCL();
        AppendStream(*annotations);
    }

    // Stamps go where the page's orientation puts the sheet's foot: a portrait position on a
    // landscape page lies off the sheet and the bar code would be lost.
    const bool landscape = form->fOrientation == pclLandscape || form->fOrientation == pclReverseLandscape ||
                           TQXRMemoryStream(stream.fill).GetOrientation() == pgLandscape;
    const QString portrait = landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait");
    // The landscape bar-code position knows letter only by its code "LTR".
    const QString stampSize = IsLetterPageSize(pageSize) ? QStringLiteral("LTR") : pageSize;
    QByteArray stamps;
    if (FPrintFormNames)
        stamps += ToAnsi(MakeFormNameStamp(stampSize, portrait, TitleCaseFormName(formName)));
    if (FPrintBarCodes) {
        // The bar code names the page being printed, not whatever form was current before.
        const QByteArray value = fDocSet ? MakeBarcodeValueForPage(*fDocSet, *form, aPage.fPageIndex - 1)
                                         : QByteArray();
        stamps += MakeBarcodeStamp(QStringLiteral("BR"), stampSize, portrait, QStringLiteral("128"), value);
    }
    if (FPrintFooters && FSet >= 0 && FSet < FFooters.size() && !FFooters.at(FSet).isEmpty())
        stamps += MakeFooterStamp(FFooters.at(FSet), FPrintBarCodes, stampSize, portrait);
    // The stamps' places are measured from the sheet's top edge: one line 205 dots above its foot,
    // for every paper and orientation. A cursor position counts from the top margin (half an inch
    // after the preamble), so they are written with a margin of 0; else they sit over the form's
    // own footer, and a landscape bar code runs off the sheet. The template after them gets the
    // preamble's line spacing and margin back.
    if (!stamps.isEmpty())
        AppendStr(kEsc + "&l0E" + stamps + kEsc + "&l6D" + kEsc + "&l3E");

    AppendStr(stream.templ);
    SetPosition(0);

    if (!stream.templ.right(100).contains('\x0c'))
        AppendStr(PclFormFeed());

    fLastFormName = formName;
    fLastPageNumber = aPage.fPageIndex;
    fHeldForm = form;
    fHeldPage = aPage.fPageIndex;
    ++fPagesPrinted;
}

void TQXRPrintJobStream::BeginSheet(const QString& pageSize, const TDocSetForm* form, int pageNumber) {
    if (IsLetterPageSize(pageSize) && !fLetterTray.trimmed().isEmpty())
        AppendStr(kEsc + ToAnsi(fLetterTray));
    else if (!fLegalTray.trimmed().isEmpty())
        AppendStr(kEsc + ToAnsi(fLegalTray));

    bool sizeWritten = false;
    if (pageSize != FCurrentPageSize) {
        FCurrentPageSize = pageSize;
        AppendStr(SizeCommand(pageSize));
        sizeWritten = true;
    }

    if (fPagesPrinted == 0)
        AppendStr(FDuplex ? PclDuplex() : PclSimplex());

    // A page-size command starts the next page on the front of a new sheet: only the even page
    // right after an odd page of the same duplexable form goes on the back.
    if (FDuplex && !sizeWritten) {
        const bool backOfSheet = form && form->fDuplexable && form->fName == fLastFormName &&
                                 fLastPageNumber % 2 == 1 && pageNumber == fLastPageNumber + 1;
        if (!backOfSheet)
            AppendStr(SizeCommand(FCurrentPageSize));
    }
}

void TQXRPrintJobStream::AddPicturePage(const TDocSetForm* form, int sheetNumber, const QByteArray& rasterPcl) {
    // The browser lays its pages out on letter paper.
    BeginSheet(FPrintAllOnLegal ? QStringLiteral("LGL") : QStringLiteral("LTR"), form, sheetNumber);
    AppendStr(PagePreamble());
    AppendStr(PclOrientPortrait());
    AppendStr(rasterPcl);
    AppendStr(PclFormFeed());
    fLastFormName = form ? form->fName : QString();
    fLastPageNumber = sheetNumber;
    fHeldForm = nullptr;
    fHeldPage = 0;
    ++fPagesPrinted;
}

QStringList TQXRPrintJobStream::PrintIt(const QString& aPrinterName, const QString& aPrintJobTile, int PrintType) {
    return Send(aPrinterName, aPrintJobTile, PrintType).errors;
}

TSendResult TQXRPrintJobStream::Send(const QString& aPrinterName, const QString& aPrintJobTile, int PrintType,
                                     const TSendProgress& progress) {
    if (PrintType == ptRaw)
        return SendStreamToPrinter(aPrinterName, aPrintJobTile, progress);
    TSendResult result;
    if (PrintType != ptGDI || aPrinterName.trimmed().isEmpty())
        return result;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(aPrinterName.trimmed());
    const TPicturePrintResult drawn = PrintThroughPrinter(printer, aPrintJobTile, progress);
    if (!drawn.error.isEmpty())
        result.errors << drawn.error;
    result.cancelled = drawn.cancelled;
    if (!drawn.aborted && drawn.pagesDrawn > 0)
        result.jobId = NewestCupsJob(aPrinterName, aPrintJobTile);
    return result;
}

TPicturePrintResult TQXRPrintJobStream::PrintThroughPrinter(QPrinter& printer, const QString& aPrintJobTile,
                                                            const TSendProgress& progress) {
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const TPicturePrintResult result = PrintJobAsPictures(Bytes(), printer, aPrintJobTile, FCurrentPageSize, progress);
    if (gui)
        QGuiApplication::restoreOverrideCursor();
    return result;
}

TSendResult TQXRPrintJobStream::SendStreamToPrinter(const QString& aPrinterName, const QString& aPrintJobTile,
                                                    const TSendProgress& progress) {
    TSendResult result;
    QStringList& errors = result.errors;
    const QString name = aPrinterName.trimmed();
    if (name.isEmpty())
        return result;
    std::unique_ptr<IRawPrinter> printer = MakeRawPrinter();
    QString error;
    if (!printer->Open(name, error)) {
        printer->Close();
        errors << QStringLiteral("Could not open printer : ") + name + "\n" + error;
        return result;
    }
    auto report = [&errors](const QString& step, const QString& text) { errors << step + QStringLiteral(": ") + text; };

    const bool documentStarted = printer->StartDocument(aPrintJobTile, error);
    if (!documentStarted) {
        report(QStringLiteral("StartDocPrinter"), error);
        printer->Close();
        return result;
    }
    result.jobId = printer->JobId();
    if (!printer->StartPage(error))
        report(QStringLiteral("StartPagePrinter"), error);

    constexpr qint64 kBlock = 16384;
    const QByteArray& bytes = Bytes();
    for (qint64 at = 0; at < bytes.size(); at += kBlock) {
        const qint64 length = std::min(kBlock, bytes.size() - at);
        if (!printer->Write(bytes.constData() + at, length, error)) {
            report(QStringLiteral("SendStream to Printer,WritePrinter"), error);
            // Closing without finishing cancels the job: half a job must not print.
            QString ignored;
            printer->EndPage(ignored);
            printer->Close();
            result.jobId = 0;
            return result;
        }
        if (progress && !progress(at + length, bytes.size())) {
            // Withdrawn as a failed write is: nothing of it prints.
            QString ignored;
            printer->EndPage(ignored);
            printer->Close();
            result.cancelled = true;
            result.jobId = 0;
            return result;
        }
    }
    if (!printer->EndPage(error))
        report(QStringLiteral("EndPagePrinter"), error);
    if (!printer->EndDocument(error))
        report(QStringLiteral("EndDocPrinter"), error);
    printer->Close();
    return result;
}
