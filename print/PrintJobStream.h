#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "docset/DocSet.h"
#include "platform/MemoryStream.h"

#include "print/PclPrintPages.h"

#include <functional>

class QPrinter;

// What sending a job did: the failures in order, the spooler's job number, and whether the
// caller's progress callback cancelled it (a cancelled job is withdrawn, never half printed).
struct TSendResult {
    QStringList errors;
    int jobId = 0;
    bool cancelled = false;
};

// One print job: the printer-ready PCL of the chosen pages, each wrapped in the tray, page-size,
// duplex and orientation commands the job's options call for and followed by its annotations,
// stamps, template and a form feed. Sent raw to a print queue or drawn page by page.
class TQXRPrintJobStream : public TQXRMemoryStream {
public:
    enum TPrintType { ptRaw = 0, ptGDI = 1 };

    TQXRPrintJobStream() = default;

    void Reset();
    void AddPCLPage(const TInfo& aPage);
    // One sheet of a form that is no PCL (a DIVIR Oda or HTML form as the browser printed it), as
    // raster PCL of the whole sheet: paper, tray and duplex as for a PCL page of the form (none
    // for a form of no package), no stamps.
    void AddPicturePage(const TDocSetForm* form, int sheetNumber, const QByteArray& rasterPcl);
    // PrintType 0 sends the bytes to the queue unchanged, 1 draws the pages through the
    // printer; anything else does nothing. An empty printer name sends nothing. Returns the
    // messages of the steps that failed, in order (none when the job went out).
    QStringList PrintIt(const QString& aPrinterName, const QString& aPrintJobTile, int PrintType);
    // The same with progress (bytes sent raw, pages drawn) and the job number. The progress
    // callback answers false to cancel.
    TSendResult Send(const QString& aPrinterName, const QString& aPrintJobTile, int PrintType,
                     const TSendProgress& progress = {});
    // The drawing way on a printer the caller has set up (a queue, or a PDF file in tests).
    TPicturePrintResult PrintThroughPrinter(QPrinter& printer, const QString& aPrintJobTile,
                                            const TSendProgress& progress = {});

    TDocSet* DocSet() const { return fDocSet; }
    void SetDocSet(TDocSet* set) { fDocSet = set; }
    bool PDFOutput() const { return fPDF; }
    void SetPDFOutput(bool on) { fPDF = on; }
    int PagesPrinted() const { return fPagesPrinted; }
    const QString& CurrentPageSize() const { return FCurrentPageSize; }
    void SetCurrentPageSize(const QString& size) { FCurrentPageSize = size; }
    // The footer of the original and of each copy, by the job's current copy.
    QStringList& PageFooters() { return FFooters; }
    bool PrintAllOnLegal() const { return FPrintAllOnLegal; }
    void SetPrintAllOnLegal(bool on) { FPrintAllOnLegal = on; }
    bool PrintFooters() const { return FPrintFooters; }
    void SetPrintFooters(bool on) { FPrintFooters = on; }
    bool PrintBarCodes() const { return FPrintBarCodes; }
    void SetPrintBarCodes(bool on) { FPrintBarCodes = on; }
    bool Printing() const { return fPrinting; }
    bool PrintFormNames() const { return FPrintFormNames; }
    void SetPrintFormNames(bool on) { FPrintFormNames = on; }
    const QString& LegalTray() const { return fLegalTray; }
    void SetLegalTray(const QString& tray) { fLegalTray = tray; }
    const QString& LetterTray() const { return fLetterTray; }
    void SetLetterTray(const QString& tray) { fLetterTray = tray; }
    bool Duplex() const { return FDuplex; }
    bool Duplexing() const { return FDuplex; }
    void SetDuplex(bool on) { FDuplex = on; }
    int CurrentSet() const { return FSet; }
    void SetCurrentSet(int copy) { FSet = copy; }

    // Printer state reset, page preamble: the fixed state every page starts from.
    static QByteArray PagePreamble();

private:
    // A page's own PCL as the job carries it: paper commands made legal for all-on-legal, form
    // feeds dropped.
    QByteArray PrintedFill(const QByteArray& fill) const;
    // What the pages before this one in its form define for it (soft fonts, macros, patterns).
    QByteArray EarlierDefinitions(const TInfo& aPage) const;
    // Tray, paper size and duplex sheet control before a page of the form.
    void BeginSheet(const QString& pageSize, const TDocSetForm* form, int pageNumber);
    TSendResult SendStreamToPrinter(const QString& aPrinterName, const QString& aPrintJobTile,
                                    const TSendProgress& progress);

    TDocSet* fDocSet = nullptr;
    bool fPDF = false;
    int fPagesPrinted = 0;
    QString FCurrentPageSize;
    QStringList FFooters;
    bool FPrintAllOnLegal = false;
    bool FPrintFooters = false;
    bool FPrintBarCodes = false;
    bool fPrinting = true;
    bool FPrintFormNames = false;
    QString fLegalTray;
    QString fLetterTray;
    QString fLastFormName;
    int fLastPageNumber = 0;
    bool FDuplex = false;
    int FSet = 0;
    // The form and page after which the printer holds what the form's pages defined: the last
    // PCL page written, until a reset or a page of another kind.
    const TDocSetForm* fHeldForm = nullptr;
    int fHeldPage = 0;
};
