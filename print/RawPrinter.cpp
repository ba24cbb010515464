#include "print/RawPrinter.h"

#include <cups/cups.h>

namespace {

QString LastCupsError() { return QString::fromUtf8(cupsLastErrorString()); }

class TCupsRawPrinter : public IRawPrinter {
public:
    ~TCupsRawPrinter() override { Close(); }

    bool Open(const QString& printerName, QString& error) override {
        fName = printerName.toUtf8();
        fHttp = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
        if (!fHttp) {
            error = QStringLiteral("The print server %1 cannot be reached.").arg(QString::fromUtf8(cupsServer()));
            return false;
        }
        cups_dest_t* dest = cupsGetNamedDest(fHttp, fName.constData(), nullptr);
        if (!dest) {
            error = cupsLastError() == IPP_STATUS_OK ? QStringLiteral("The printer name is invalid.") : LastCupsError();
            return false;
        }
        cupsFreeDests(1, dest);
        return true;
    }

    bool StartDocument(const QString& title, QString& error) override {
        const QByteArray name = title.toUtf8();
        fJob = cupsCreateJob(fHttp, fName.constData(), name.constData(), 0, nullptr);
        if (fJob == 0) {
            error = LastCupsError();
            return false;
        }
        if (cupsStartDocument(fHttp, fName.constData(), fJob, name.constData(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            error = LastCupsError();
            // The job exists but will never get its document: it must not wait in the queue.
            cupsCancelJob2(fHttp, fName.constData(), fJob, 0);
            fJob = 0;
            return false;
        }
        fDocumentOpen = true;
        return true;
    }

    bool StartPage(QString&) override { return true; }

    bool Write(const char* data, qint64 length, QString& error) override {
        if (!fDocumentOpen) {
            error = QStringLiteral("No document is open on the printer.");
            return false;
        }
        const http_status_t status = cupsWriteRequestData(fHttp, data, size_t(length));
        if (status != HTTP_STATUS_CONTINUE) {
            error = QString::fromUtf8(httpStatus(status));
            return false;
        }
        return true;
    }

    bool EndPage(QString&) override { return true; }

    bool EndDocument(QString& error) override {
        if (!fDocumentOpen) {
            error = QStringLiteral("No document is open on the printer.");
            return false;
        }
        fDocumentOpen = false;
        if (cupsFinishDocument(fHttp, fName.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            error = LastCupsError();
            return false;
        }
        return true;
    }

    int JobId() const override { return fJob; }

    void Close() override {
        if (!fHttp)
            return;
        // A job left half-sent would otherwise wait in the queue for bytes that never come.
        if (fDocumentOpen && fJob != 0)
            cupsCancelJob2(fHttp, fName.constData(), fJob, 0);
        fDocumentOpen = false;
        httpClose(fHttp);
        fHttp = nullptr;
    }

private:
    http_t* fHttp = nullptr;
    QByteArray fName;
    int fJob = 0;
    bool fDocumentOpen = false;
};

TRawPrinterFactory& Factory() {
    static TRawPrinterFactory factory;
    return factory;
}

} // namespace

int NewestCupsJob(const QString& printerName, const QString& title) {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return 0;
    cups_job_t* jobs = nullptr;
    const QByteArray name = printerName.trimmed().toUtf8();
    const int count = cupsGetJobs2(http, &jobs, name.constData(), 1, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i)
        if (QString::fromUtf8(jobs[i].title) == title && jobs[i].id > newest)
            newest = jobs[i].id;
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return newest;
}

std::unique_ptr<IRawPrinter> MakeCupsRawPrinter() { return std::make_unique<TCupsRawPrinter>(); }

std::unique_ptr<IRawPrinter> MakeRawPrinter() { return Factory() ? Factory()() : MakeCupsRawPrinter(); }

TRawPrinterFactory SetRawPrinterFactory(TRawPrinterFactory factory) {
    TRawPrinterFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}
