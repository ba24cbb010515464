#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QPrinter;

// The printers Folioview can print on: the queues of the CUPS server libcups is pointed at.
struct TPrinterInfo {
    QString name;      // the queue
    QString deviceUri; // where the queue sends its jobs (the port of a Windows printer)
    QString location;  // printer-location
    bool acceptingJobs = true;
};

// The server's queues in its order; empty (and why in error) when the server cannot be asked.
QList<TPrinterInfo> EnumeratePrinters(QString* error = nullptr);
// The server's default queue, empty when it has none.
QString DefaultPrinterName();

// The host a device URI points at when that is another machine; empty for a device on this one.
QString RemoteDeviceHost(const QString& deviceUri);

// What the printer list shows for a printer name: "queue on device", or "queue on host" for a
// queue whose device is on another host (and "share on server" for a Windows network path),
// then " located in " and the location when it has one; a printer that is not among printers
// shows " is Unavailable" after its name.
QString PrinterDisplayName(const QString& name, const QList<TPrinterInfo>& printers);

// The list's picture for a printer: fax when its name says so, else network or local.
enum TPrinterPicture { ppLocal = 0, ppFax = 1, ppNetwork = 2 };
TPrinterPicture PrinterPicture(const QString& name, const QList<TPrinterInfo>& printers);

// The printer's page in its own device pixels, as the drawing code places pictures on it.
int GetPageWidth(const QPrinter& printer);      // the printable width
int GetPageHeight(const QPrinter& printer);     // the whole sheet's height
int GetPageOffsetLeft(const QPrinter& printer); // printable area from the sheet's edge
int GetPageOffsetTop(const QPrinter& printer);
int GetPixelsPerInchX(const QPrinter& printer);
int GetPixelsPerInchY(const QPrinter& printer);

// Puts the printer back to its own defaults, then sets letter ("LTR", "LETTER") or legal paper
// and long-edge duplex or simplex. Orientation is left as the defaults have it. False when the
// printer refused the paper.
bool SetPrinterSettings(QPrinter& FPrinter, const QString& PaperSize, bool Duplex);

// A picture (a scanned TIFF page) on one sheet: legal when it is tall (width / height <= 0.65)
// or allOnLegal, else letter; stretched to the printable area less 50 pixels at the foot.
// Returns the failures, none when it printed.
QStringList PrintPictureOnPrinter(const QImage& picture, QPrinter& printer, bool allOnLegal, const QString& title);
