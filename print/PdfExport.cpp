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

static void InitConverterResource() { Q_INIT_RESOURCE(laserfold); }

namespace {

const char kConverterName[] = "Laserfold.EXE";

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

EFolioError CannotCreateTemporaryFiles(const QString& folder) {
    return EFolioError(QStringLiteral("Can not create temporary files in ") + QDir::toNativeSeparators(folder) + "\n" +
                       QStringLiteral("Please contact your systems administrator to provide READ/WRITE access") +
                       "\n" + QStringLiteral("to this directory."));
}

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
    bool fGui;
};

void ProcessPendingEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Runs the converter to its end while the program's events keep being handled; its exit code,
// or -1 when it did not run to its end. Raises when it cannot be started.
int RunConverter(const QString& converter, const QStringList& arguments) {
    QProcess process;
    process.setProgram(converter);
    process.setArguments(arguments);
    process.setWorkingDirectory(QDir::currentPath());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        const QFileInfo info(converter);
        const int code = !info.exists() ? 2 : !info.isExecutable() ? 13 : 1;
        QString commandLine = Quoted(converter);
        for (const QString& a : arguments)
            commandLine += QLatin1Char(' ') + (a.startsWith('-') ? a : Quoted(a));
        QString text = QStringLiteral("Error ") + QString::number(code) + QStringLiteral(" executing ") +
                       commandLine + QStringLiteral(" in directory ") + QDir::currentPath() + ":";
        if (code == 2)
            text += QStringLiteral(" Executable not found");
        throw EFolioError(text);
    }
    // A short wait on the process between rounds of events: the window stays responsive and
    // the loop does not spin a processor the converter needs.
    while (!process.waitForFinished(25))
        ProcessPendingEvents();
    ProcessPendingEvents();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

void ExtractResourceToFile(const QString& name, const QString& fileName) {
    InitConverterResource();
    QFile resource(QStringLiteral(":/BIN/") + name);
    if (!resource.exists())
        throw EFolioError(QStringLiteral("Could not find the ") + name + QStringLiteral(" resource"));
    if (resource.size() == 0)
        throw EFolioError(QStringLiteral("Nothing to load - size = 0"));
    if (!resource.open(QIODevice::ReadOnly))
        throw EFolioError(QStringLiteral("Resource Load Failure"));
    const QByteArray bytes = resource.readAll();
    QFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        throw EFolioError(out.errorString());
}

QString ExtractConverter(const QString& folder) {
    const QString fileName = QDir(folder).filePath(QLatin1String(kConverterName));
    try {
        ExtractResourceToFile(QStringLiteral("Laserfold"), fileName);
    } catch (const EFolioError&) {
        throw CannotCreateTemporaryFiles(folder);
    }
    if (!QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw CannotCreateTemporaryFiles(folder);
    return fileName;
}

void CheckConverterAvailable() {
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
        QFile pcl(pclFile);
        if (!pcl.open(QIODevice::WriteOnly | QIODevice::Truncate) || pcl.write(PCLstr) != PCLstr.size() || !pcl.flush())
            throw EFolioError(QStringLiteral("Cannot create file \"") + QDir::toNativeSeparators(pclFile) +
                              QStringLiteral("\". ") + pcl.errorString());
        pcl.close();
        result.exitCode = RunConverter(converter, QStringList{pclFile, pdfFile, QStringLiteral("-Legal"),
                                                              QStringLiteral("-MM")} + extraSwitches);
        QFile source(pdfFile);
        if (!source.open(QIODevice::ReadOnly))
            throw EFolioError(QStringLiteral("Cannot open file \"") + QDir::toNativeSeparators(pdfFile) +
                              QStringLiteral("\". ") + source.errorString());
        const QByteArray bytes = source.readAll();
        const QDateTime stamp = QFileInfo(source).lastModified();
        source.close();
        WriteFileAtomically(PDF_FileName, bytes);
        QFile target(PDF_FileName);
        if (target.open(QIODevice::ReadWrite))
            target.setFileTime(stamp, QFileDevice::FileModificationTime);
        result.written = true;
    } catch (const EFolioError& e) {
        result.error = e.Message();
    }

    work.remove();
    if (status)
        status->CloseStatus();
    ProcessPendingEvents();
    return result;
}

TPDFDetector::TPDFDetector() { Refresh(); }

void TPDFDetector::Refresh() {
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
            if (section == QLatin1String("[Removed Associations]"))
                continue;
            if (line.startsWith(QLatin1String("application/pdf="))) {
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
    TPDFDetector detector;
    if (detector.AcrobatVersion() == TPDFDetector::avNotInstalled)
        return QStringLiteral("No PDF viewer is set up on this desktop, so\n") + fileName +
               QStringLiteral("\ncannot be viewed.");
    return OpenWithDesktop(fileName);
}
