/*
 * Helpers that run outside programs to check printed and exported output. RunTool starts one
 * program and collects its exit code and output. PdfPageCount reads the page count from pdfinfo,
 * and BarcodesPerPage renders each page and reads its bar code.
 */
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// The outside programs that say whether printed and exported output is right.
struct TToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// If the program cannot start or does not finish within the timeout, exitCode stays -1 and both
// outputs stay empty. A crash also gives -1.
inline TToolRun RunTool(const QString& program, const QStringList& args, int timeoutMs = 120000) {
    TToolRun run;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

inline bool HaveTool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// Returns -1 when pdfinfo prints no Pages: line, for example when the file is not a PDF.
inline int PdfPageCount(const QString& pdf) {
    const TToolRun info = RunTool("pdfinfo", {pdf});
    for (const QByteArray& line : info.out.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The bar code read on each page of a 300-dpi render ("" where none was read).
inline QStringList BarcodesPerPage(const QString& pdf, const QString& workDir) {
    QStringList codes;
    const int pages = PdfPageCount(pdf);
    // Each page is rendered to page<N>.png in workDir, overwriting any file of that name. A page
    // where zbarimg reads nothing contributes an empty string.
    for (int p = 1; p <= pages; ++p) {
        const QString prefix = workDir + "/page" + QString::number(p);
        RunTool("pdftoppm",
                {"-r", "300", "-f", QString::number(p), "-l", QString::number(p), "-singlefile", "-png", pdf, prefix});
        const TToolRun zbar = RunTool("zbarimg", {"-q", "--raw", prefix + ".png"});
        codes << QString::fromLatin1(zbar.out.trimmed());
    }
    return codes;
}
