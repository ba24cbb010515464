#include "print/Printers.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QUrl>
#include <cups/cups.h>

namespace {

QString AttributeText(ipp_attribute_t* attr) {
    const char* text = ippGetString(attr, 0, nullptr);
    return text ? QString::fromUtf8(text) : QString();
}

bool IsLetter(const QString& size) {
    const QString upper = size.toUpper();
    return upper == QLatin1String("LTR") || upper == QLatin1String("LETTER");
}

// "\\server\share" of a Windows printer name kept from an older installation.
bool SplitNetworkPath(const QString& name, QString& server, QString& share) {
    if (!name.startsWith(QLatin1String("\\\\")))
        return false;
    const QString rest = name.mid(2);
    const qsizetype slash = rest.indexOf(u'\\');
    server = slash < 0 ? rest : rest.left(slash);
    share = slash < 0 ? QString() : rest.mid(slash + 1);
    return true;
}

const TPrinterInfo* FindPrinter(const QString& name, const QList<TPrinterInfo>& printers) {
    // Queue names are unique and compare without case; a name that is only part of another
    // queue's name is a different printer.
    for (const TPrinterInfo& p : printers)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// A device URI as the user may see it: credentials are not for the screen.
QString ShownDevice(const QString& deviceUri) {
    QString shown = deviceUri;
    const qsizetype scheme = shown.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        const qsizetype slash = shown.indexOf(u'/', scheme + 3);
        const qsizetype at = shown.lastIndexOf(u'@', slash < 0 ? shown.size() - 1 : slash);
        if (at > scheme)
            shown.remove(scheme + 3, at - scheme - 2);
    }
    return QUrl::fromPercentEncoding(shown.toUtf8());
}

} // namespace

QList<TPrinterInfo> EnumeratePrinters(QString* error) {
    QList<TPrinterInfo> printers;
    // Asked of the server directly: the queues it holds, no discovery on the network.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http) {
        if (error)
            *error = QStringLiteral("The print server %1 cannot be reached.").arg(QString::fromUtf8(cupsServer()));
        return printers;
    }
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const kAttributes[] = {"printer-name", "device-uri", "printer-location",
                                              "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(kAttributes)),
                  nullptr, kAttributes);
    ipp_t* response = cupsDoRequest(http, request, "/");
    if (!response || ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
        // A server without queues answers "not found": that is an empty list, not a failure.
        if (error && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
            *error = QString::fromUtf8(cupsLastErrorString());
    } else {
        TPrinterInfo current;
        bool inPrinter = false;
        auto finish = [&] {
            if (inPrinter && !current.name.isEmpty())
                printers << current;
            current = TPrinterInfo();
            inPrinter = false;
        };
        for (ipp_attribute_t* attr = ippFirstAttribute(response); attr; attr = ippNextAttribute(response)) {
            if (ippGetGroupTag(attr) != IPP_TAG_PRINTER || !ippGetName(attr)) {
                finish();
                continue;
            }
            inPrinter = true;
            const QByteArray name = ippGetName(attr);
            if (name == "printer-name")
                current.name = AttributeText(attr);
            else if (name == "device-uri")
                current.deviceUri = AttributeText(attr);
            else if (name == "printer-location")
                current.location = AttributeText(attr);
            else if (name == "printer-is-accepting-jobs")
                current.acceptingJobs = ippGetBoolean(attr, 0) != 0;
        }
        finish();
    }
    ippDelete(response);
    httpClose(http);
    return printers;
}

QString DefaultPrinterName() {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return QString();
    const char* name = cupsGetDefault2(http);
    const QString result = name ? QString::fromUtf8(name) : QString();
    httpClose(http);
    return result;
}

QString RemoteDeviceHost(const QString& deviceUri) {
    // The host as written (a URL parser would lower-case it): after "://" and any user part,
    // up to the port or the path.
    const qsizetype scheme = deviceUri.indexOf(QLatin1String("://"));
    // Only network backends name a host; usb://HP/... names a maker.
    static const QStringList kNetworkSchemes = {"socket", "ipp", "ipps", "http", "https", "lpd", "smb", "dnssd"};
    if (scheme < 0 || !kNetworkSchemes.contains(deviceUri.left(scheme), Qt::CaseInsensitive))
        return QString();
    QString host = deviceUri.mid(scheme + 3);
    host = host.left(host.indexOf(u'/') < 0 ? host.size() : host.indexOf(u'/'));
    host = host.mid(host.lastIndexOf(u'@') + 1);
    if (host.startsWith(u'['))
        host = host.mid(1, host.indexOf(u']') - 1);
    else if (host.contains(u':'))
        host = host.left(host.indexOf(u':'));
    if (host.isEmpty())
        return QString(); // usb:, parallel:, file: and the like are on this machine
    const QHostAddress address(host);
    if (!address.isNull() && address.isLoopback())
        return QString();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0)
        return QString();
    return host;
}

QString PrinterDisplayName(const QString& name, const QList<TPrinterInfo>& printers) {
    QString server, share;
    const bool networkPath = SplitNetworkPath(name, server, share);
    const TPrinterInfo* printer = FindPrinter(name, printers);
    if (!printer)
        return (networkPath ? share + " on " + server : name) + " is Unavailable";
    QString shown;
    if (networkPath) {
        shown = share + " on " + server;
    } else if (const QString host = RemoteDeviceHost(printer->deviceUri); !host.isEmpty()) {
        shown = printer->name + " on " + host;
    } else if (!printer->deviceUri.isEmpty()) {
        shown = printer->name + " on " + ShownDevice(printer->deviceUri);
    } else {
        shown = printer->name; // the server keeps the device from users who may not see it
    }
    if (!printer->location.trimmed().isEmpty())
        shown += " located in " + printer->location;
    return shown;
}

TPrinterPicture PrinterPicture(const QString& name, const QList<TPrinterInfo>& printers) {
    if (name.toUpper().contains(QLatin1String("FAX")))
        return ppFax;
    if (name.contains(QLatin1String("\\\\")))
        return ppNetwork;
    const TPrinterInfo* printer = FindPrinter(name, printers);
    return printer && !RemoteDeviceHost(printer->deviceUri).isEmpty() ? ppNetwork : ppLocal;
}

int GetPageWidth(const QPrinter& printer) { return printer.pageLayout().paintRectPixels(printer.resolution()).width(); }
int GetPageHeight(const QPrinter& printer) {
    return printer.pageLayout().fullRectPixels(printer.resolution()).height();
}
int GetPageOffsetLeft(const QPrinter& printer) {
    return printer.pageLayout().paintRectPixels(printer.resolution()).left();
}
int GetPageOffsetTop(const QPrinter& printer) {
    return printer.pageLayout().paintRectPixels(printer.resolution()).top();
}
int GetPixelsPerInchX(const QPrinter& printer) { return printer.logicalDpiX(); }
int GetPixelsPerInchY(const QPrinter& printer) { return printer.logicalDpiY(); }

bool SetPrinterSettings(QPrinter& FPrinter, const QString& PaperSize, bool Duplex) {
    // Choosing the printer again reloads its defaults, so nothing of a previous job lingers.
    if (FPrinter.outputFormat() == QPrinter::NativeFormat)
        FPrinter.setPrinterName(FPrinter.printerName());
    FPrinter.setDuplex(Duplex ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);
    return FPrinter.setPageSize(QPageSize(IsLetter(PaperSize) ? QPageSize::Letter : QPageSize::Legal));
}

QStringList PrintPictureOnPrinter(const QImage& picture, QPrinter& printer, bool allOnLegal, const QString& title) {
    if (picture.isNull())
        return {QStringLiteral("There is no picture to print.")};
    const QString size = allOnLegal || double(picture.width()) / picture.height() <= 0.65 ? QStringLiteral("LGL")
                                                                                          : QStringLiteral("LTR");
    SetPrinterSettings(printer, size, false);
    printer.setDocName(title);
    QPainter painter;
    if (!painter.begin(&printer))
        return {QStringLiteral("The printer %1 could not start the document.").arg(printer.printerName())};
    const QRect target(0, 0, GetPageWidth(printer) - GetPageOffsetLeft(printer),
                       GetPageHeight(printer) - GetPageOffsetTop(printer) - 50);
    painter.drawImage(target, picture);
    painter.end();
    return {};
}
