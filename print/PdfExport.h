#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Making PDF files with the converter the program carries inside itself. Every export works in
// a private folder of its own (made for it, readable by its user only, removed afterwards), so
// nobody can swap the converter or its files while it runs.

// The texts shown while the converter runs. The windows show them in the status window;
// foliotool writes them to standard error.
class IExportStatus {
public:
    virtual ~IExportStatus() = default;
    virtual void ShowStatus(const QString& text, const QString& detail) = 0;
    virtual void CloseStatus() = 0;
};

// Failures raise EFolioError with the text the user is shown.

// Writes the embedded resource `name` (of type "BIN") to fileName.
void ExtractResourceToFile(const QString& name, const QString& fileName);
// Writes the converter as "Laserfold.EXE" into folder, executable; returns its full name.
QString ExtractConverter(const QString& folder);
// Raises when the converter cannot be written out at all (what Save As checks before it starts).
void CheckConverterAvailable();

struct TConvertResult {
    bool written = false; // the target now holds the converter's PDF
    int exitCode = -1;    // the converter's exit code; -1 when it did not run to its end
    QString error;        // what went wrong, for the caller to show; empty when written
};

// Converts the job text to PDF_FileName: the converter runs on the job ("-Legal -MM" and the
// extra switches, such as the title's -T) while events keep being processed, and its PDF
// replaces the target in one step. Only a PDF the converter finished (exit code 0, written to
// its end) is handed on; otherwise the error holds the converter's warnings, and a target that
// existed is left as it was.
TConvertResult ConvertPCLStringToPDF(const QByteArray& PCLstr, const QString& PDF_FileName,
                                     IExportStatus* status = nullptr, const QStringList& extraSwitches = {});

// Whether the desktop has a program for PDF files.
class TPDFDetector {
public:
    enum TAcrobatVersion { avNotInstalled, avSixorLess, avSeven };
    TPDFDetector();
    void Refresh();
    TAcrobatVersion AcrobatVersion() const { return FCurrentVersion; }

private:
    TAcrobatVersion FCurrentVersion = avNotInstalled;
};

// Opens a PDF file with the desktop's program for it; the message to show when none is
// installed or it could not be opened, else empty.
QString OpenPdfFile(const QString& fileName);
