/*
 * Extracts a converter program embedded as a Qt resource into a fresh private temporary folder,
 * writes the job's PCL beside it, runs it with QProcess while events keep being handled, and
 * copies its PDF to the target only after the exit code and the file's start and end marks pass.
 * Every failure inside ConvertPCLStringToPDF is raised as EFolioError and turned into
 * result.error. The work folder is removed afterwards, whether or not the PDF was written.
 * TPDFDetector reads the desktop's association files for an application/pdf entry, and OpenPdfFile
 * asks it before handing the file to the desktop.
 */
#include "print/PdfExport.h"

#include "platform/AtomicFile.h"
#include "platform/DesktopOpen.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// Q_INIT_RESOURCE cannot be used inside a namespace, so registering the embedded resource lives in
// this static function outside the anonymous one; it runs before every extraction.
static void InitConverterResource() { Q_INIT_RESOURCE(laserfold); }

namespace {

const char kConverterName[] = "Laserfold.EXE";

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The cause (a full disk, no permission) follows the fixed text when it is known.
EFolioError CannotCreateTemporaryFiles(const QString& folder, const QString& cause = QString()) {
    // The folder is shown with native separators, followed by the fixed advice; a cause such as
    // "No space left on device" goes on a last line of its own only when one was given.
    return EFolioError(QStringLiteral("Can not create temporary files in ") + QDir::toNativeSeparators(folder) + "\n" +
                       QStringLiteral("Please contact your systems administrator to provide READ/WRITE access") + "\n" +
                       QStringLiteral("to this directory.") + (cause.isEmpty() ? QString() : "\n" + cause));
}

// Shows the wait cursor for as long as the object lives, including when an exception leaves the
// scope; without a GUI application it does nothing.
class TBusyCursor {
public:
    TBusyCursor() : fGui(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (fGui)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~TBusyCursor() {
        if (fGui)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    // Fixed at construction so the destructor restores only an override this object pushed;
    // restoring an extra one would pop a cursor set by someone else.
    bool fGui;
};

// processEvents needs an application object; a caller without one simply runs without event
// handling.
void ProcessPendingEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

struct TConverterRun {
    int exitCode = -1; // -1 when it did not run to its end
    QByteArray log;    // what it wrote to standard error
};

// Runs the converter to its end while the program's events keep being handled. Raises when it
// cannot be started.
TConverterRun RunConverter(const QString& converter, const QStringList& arguments) {
    QProcess process;
    process.setProgram(converter);
    process.setArguments(arguments);
    process.setWorkingDirectory(QDir::currentPath());
    // Standard output is discarded rather than piped, so only standard error has to be drained in
    // the wait loop.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    // A timeout of -1 waits without limit. On failure the code is 2 when the file is missing, 13
    // when it exists but is not executable, and 1 otherwise; only code 2 adds the "not found"
    // text.
    if (!process.waitForStarted(-1)) {
        const QFileInfo info(converter);
        const int code = !info.exists() ? 2 : !info.isExecutable() ? 13 : 1;
        QString commandLine = Quoted(converter);
        // Switches are shown bare and paths in quotes, e.g. "conv" "a.pcl" "b.PDF" -Legal -MM, so
        // the message shows the exact command.
        for (const QString& a : arguments)
            commandLine += QLatin1Char(' ') + (a.startsWith('-') ? a : Quoted(a));
        QString text = QStringLiteral("Error ") + QString::number(code) + QStringLiteral(" executing ") + commandLine +
                       QStringLiteral(" in directory ") + QDir::currentPath() + ":";
        if (code == 2)
            text += QStringLiteral(" Executable not found");
        throw EFolioError(text);
    }
    // A short wait on the process between rounds of events: the window stays responsive and
    // the loop does not spin a processor the converter needs. Its log is read as it comes, so
    // a long one cannot stall it.
    TConverterRun run;
    while (!process.waitForFinished(25)) {
        run.log += process.readAllStandardError();
        ProcessPendingEvents();
    }
    run.log += process.readAllStandardError();
    ProcessPendingEvents();
    // A crash counts as -1, the same as not running to the end, so the caller never mistakes it
    // for exit code 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// The converter's warnings, the lines that say what went wrong.
QString Warnings(const QByteArray& log) {
    QStringList lines;
    // Only lines starting "WARNING: " are kept, trimmed of surrounding whitespace such as a
    // trailing carriage return; with none the result is empty and no extra line is added to the
    // error.
    for (const QByteArray& line : log.split('\n'))
        if (line.startsWith("WARNING: "))
            lines << QString::fromLocal8Bit(line.trimmed());
    return lines.join(u'\n');
}

// A PDF the converter wrote whole: its header at the start and its end-of-file mark at the end.
bool CompletePdf(const QByteArray& bytes) { return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF"); }

} // namespace

void ExtractResourceToFile(const QString& name, const QString& fileName) {
    InitConverterResource();
    // Resources of type "BIN" are looked up under ":/BIN/", so name "Laserfold" reads
    // ":/BIN/Laserfold".
    QFile resource(QStringLiteral(":/BIN/") + name);
    if (!resource.exists())
        throw EFolioError(QStringLiteral("Could not find the ") + name + QStringLiteral(" resource"));
    if (resource.size() == 0)
        throw EFolioError(QStringLiteral("Nothing to load - size = 0"));
    if (!resource.open(QIODevice::ReadOnly))
        throw EFolioError(QStringLiteral("Resource Load Failure"));
    WriteFileAtomically(fileName, resource.readAll());
}

QString ExtractConverter(const QString& folder) {
    const QString fileName = QDir(folder).filePath(QLatin1String(kConverterName));
    try {
        ExtractResourceToFile(QStringLiteral("Laserfold"), fileName);
    } catch (const EFolioError& e) {
        // Any extraction failure is shown as a temporary-folder problem, with the underlying
        // message kept as its cause.
        throw CannotCreateTemporaryFiles(folder, e.Message());
    }
    // Read, write and execute for the owner only, so no other user can replace or run the copy.
    if (!QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw CannotCreateTemporaryFiles(folder);
    return fileName;
}

void CheckConverterAvailable() {
    // The folder and the trial copy are deleted when this returns; only the ability to write out
    // the converter is checked.
    QTemporaryDir work;
    if (!work.isValid())
        throw CannotCreateTemporaryFiles(QDir::tempPath());
    ExtractConverter(work.path());
}

TConvertResult ConvertPCLStringToPDF(const QByteArray& PCLstr, const QString& PDF_FileName, IExportStatus* status,
                                     const QStringList& extraSwitches) {
    TConvertResult result;
    TBusyCursor busy;
    if (status)
        status->ShowStatus(QStringLiteral("Running PCL to PDF converter"), QStringLiteral("...Please wait..."));
    ProcessPendingEvents();

    QTemporaryDir work; // made 0700 by mkdtemp; removed with everything in it at the end
    try {
        if (!work.isValid())
            throw CannotCreateTemporaryFiles(QDir::tempPath());
        const QString converter = ExtractConverter(work.path());
        const QString pclFile = work.filePath(QStringLiteral("Tmp.pcl"));
        const QString pdfFile = work.filePath(QStringLiteral("Tmp.PDF"));
        WriteFileAtomically(pclFile, PCLstr);
        // The order is input file, output file, then the fixed switches, then the caller's extras
        // such as -T.
        const TConverterRun run = RunConverter(converter, QStringList{pclFile, pdfFile, QStringLiteral("-Legal"),
                                                                      QStringLiteral("-MM")} +
                                                              extraSwitches);
        result.exitCode = run.exitCode;
        // A converter that failed or stopped half-way leaves a PDF cut short: it is never handed on.
        if (run.exitCode != 0) {
            const QString warnings = Warnings(run.log);
            // For exit code 3 the text reads "failed (exit code 3)", followed by any warnings on
            // new lines.
            throw EFolioError(
                (run.exitCode < 0
                     ? QStringLiteral("The PCL to PDF converter stopped before its end.")
                     : QStringLiteral("The PCL to PDF converter failed (exit code %1).").arg(run.exitCode)) +
                (warnings.isEmpty() ? QString() : "\n" + warnings));
        }
        QFile source(pdfFile);
        if (!source.open(QIODevice::ReadOnly))
            throw EFolioError(QStringLiteral("Cannot open file \"") + QDir::toNativeSeparators(pdfFile) +
                              QStringLiteral("\". ") + source.errorString());
        const QByteArray bytes = source.readAll();
        // Read before closing, and copied onto the target so it carries the converter's time
        // rather than the time of the copy.
        const QDateTime stamp = QFileInfo(source).lastModified();
        source.close();
        if (!CompletePdf(bytes))
            throw EFolioError(
                QStringLiteral("The PCL to PDF converter's PDF is incomplete (%1 bytes).").arg(bytes.size()));
        WriteFileAtomically(PDF_FileName, bytes);
        QFile target(PDF_FileName);
        // When the target cannot be reopened, only the time is lost; the PDF still counts as
        // written.
        if (target.open(QIODevice::ReadWrite))
            target.setFileTime(stamp, QFileDevice::FileModificationTime);
        result.written = true;
    } catch (const EFolioError& e) {
        result.error = e.Message();
    }

    // Removed explicitly so the files are gone before the status window closes, rather than when
    // the object goes out of scope.
    work.remove();
    if (status)
        status->CloseStatus();
    ProcessPendingEvents();
    return result;
}

TPDFDetector::TPDFDetector() { Refresh(); }

void TPDFDetector::Refresh() {
    // Reset first so a repeated Refresh cannot keep an association that has since been removed.
    FCurrentVersion = avNotInstalled;
    // The desktop's choices: the user's and the system's mimeapps.list, then the applications
    // that declare they open the type.
    QStringList files;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        files << dir + QStringLiteral("/applications/mimeapps.list")
              << dir + QStringLiteral("/applications/defaults.list")
              << dir + QStringLiteral("/applications/mimeinfo.cache");
    // Files are read in order and the first usable association ends the search; files that cannot
    // be opened are skipped.
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QString section;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith('[')) {
                section = line;
                continue;
            }
            // Entries under this header undo an association, so they must not count as one.
            if (section == QLatin1String("[Removed Associations]"))
                continue;
            if (line.startsWith(QLatin1String("application/pdf="))) {
                // Skips the 16 characters of "application/pdf="; for
                // "application/pdf=evince.desktop;" the list is non-empty and counts, while an
                // empty value or a lone ";" does not.
                const QString apps = line.mid(16).trimmed();
                if (!apps.isEmpty() && apps != QLatin1String(";")) {
                    FCurrentVersion = avSeven;
                    return;
                }
            }
        }
    }
}

QString OpenPdfFile(const QString& fileName) {
    // Made fresh on every call, so the associations are read at the moment the file is opened.
    TPDFDetector detector;
    if (detector.AcrobatVersion() == TPDFDetector::avNotInstalled)
        return QStringLiteral("No PDF viewer is set up on this desktop, so\n") + fileName +
               QStringLiteral("\ncannot be viewed.");
    return OpenWithDesktop(fileName);
}
