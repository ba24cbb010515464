#pragma once

#include <QByteArray>
#include <QString>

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

// Writes the embedded resource `name` (of type "BIN") to fileName; false after showing why not.
bool ExtractResourceToFile(const QString& name, const QString& fileName);
// Writes the converter as "Laserfold.EXE" into folder, executable; its full name, or empty after
// the message that the folder cannot be written.
QString ExtractConverter(const QString& folder);
// True when the converter can be written out at all (what Save As checks before it starts).
bool ConverterAvailable();

struct TConvertResult {
    bool written = false;  // the target now holds the converter's PDF
    int exitCode = -1;     // the converter's exit code; -1 when it did not run to its end
};

// Converts the job text to PDF_FileName: the converter runs on the job ("-Legal -MM") while
// events keep being processed, and its PDF replaces the target in one step. Failures are shown;
// a target that existed is left as it was when no PDF came out.
TConvertResult ConvertPCLStringToPDF(const QByteArray& PCLstr, const QString& PDF_FileName,
                                     IExportStatus* status = nullptr);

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

// Opens a PDF file with the desktop's program for it, or says that none is installed.
void OpenPdfFile(const QString& fileName);
