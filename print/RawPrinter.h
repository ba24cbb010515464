#pragma once

#include <QString>
#include <functional>
#include <memory>

// The print spooler as raw printing needs it: one document of bytes handed to a named queue
// unchanged. Each step answers false with the system's error text when it fails.
class IRawPrinter {
public:
    virtual ~IRawPrinter() = default;
    virtual bool Open(const QString& printerName, QString& error) = 0;
    virtual bool StartDocument(const QString& title, QString& error) = 0;
    virtual bool StartPage(QString& error) = 0;
    virtual bool Write(const char* data, qint64 length, QString& error) = 0;
    virtual bool EndPage(QString& error) = 0;
    virtual bool EndDocument(QString& error) = 0;
    virtual void Close() = 0;
    // The spooler's number for the document once it was started; 0 when it has none.
    virtual int JobId() const { return 0; }
};

// A raw job on a CUPS queue, on the server libcups is pointed at (CUPS_SERVER or its default).
std::unique_ptr<IRawPrinter> MakeCupsRawPrinter();

// The newest job of this user on the queue with this title, 0 when none: how a job sent through
// the drawing way (which gives no number back) is found again.
int NewestCupsJob(const QString& printerName, const QString& title);

// What raw printing uses; CUPS unless a test installs its own. Returns the previous factory.
using TRawPrinterFactory = std::function<std::unique_ptr<IRawPrinter>()>;
std::unique_ptr<IRawPrinter> MakeRawPrinter();
TRawPrinterFactory SetRawPrinterFactory(TRawPrinterFactory factory);
