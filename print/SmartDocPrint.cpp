#include "print/SmartDocPrint.h"

#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "print/PclRaster.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr int kToolTimeoutMs = 60000;

// Runs qpdf; its exit code 3 means it succeeded with warnings.
bool RunQpdf(const QStringList& arguments, QByteArray* output, QString* error) {
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty()) {
        *error = QStringLiteral("qpdf is not installed: the page header and footer were left off");
        return false;
    }
    QProcess process;
    process.start(qpdf, arguments);
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        (process.exitCode() != 0 && process.exitCode() != 3)) {
        process.kill();
        *error = QStringLiteral("The page header and footer could not be added: ") +
                 QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

QString DateText(const QDate& date) { return date.toString(QStringLiteral("M/d/yyyy")); }

// The header and footer of every page, drawn alone on pages of the same size.
bool WriteStampPages(const QString& fileName, int pages, const TBrowserPageSetup& setup, const QString& title,
                     const QDate& date, const QPageLayout& layout) {
    QPdfWriter writer(fileName);
    writer.setResolution(72);
    QPageLayout sheet = layout;
    sheet.setMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageLayout(sheet);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(9);
    painter.setFont(font);
    const QRectF paper = sheet.fullRectPoints();
    const double side = 0.35 * 72;
    const double band = 0.5 * 72;
    const QRectF headBand(side, 0.1 * 72, paper.width() - 2 * side, band);
    const QRectF footBand(side, paper.height() - 0.1 * 72 - band, paper.width() - 2 * side, band);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        const auto draw = [&](const QRectF& band, const QString& codes) {
            const TPageSetupLine line = ExpandPageSetupCodes(codes, title, date, page, pages);
            painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, line.left);
            painter.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter, line.center);
            painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, line.right);
        };
        draw(headBand, setup.header);
        draw(footBand, setup.footer);
    }
    return painter.end();
}

} // namespace

TBrowserPageSetup ClearPrintOptions() {
    TBrowserPageSetup setup;
    setup.header = QStringLiteral("&w&b&d");
    setup.footer = QStringLiteral("&bPage &p of &P&b");
    setup.marginLeft = setup.marginRight = setup.marginTop = setup.marginBottom = 0.75;
    setup.printBackground = true;
    return setup;
}

TPageSetupLine ExpandPageSetupCodes(const QString& codes, const QString& title, const QDate& date, int page,
                                    int pages) {
    QStringList sections{QString()};
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QChar c = codes[i];
        if (c != u'&' || i + 1 == codes.size()) {
            sections.last() += c;
            continue;
        }
        const QChar code = codes[++i];
        switch (code.unicode()) {
        case 'w':
            sections.last() += title;
            break;
        case 'd':
            sections.last() += DateText(date);
            break;
        case 'D':
            sections.last() += date.toString(QStringLiteral("dddd, MMMM d, yyyy"));
            break;
        case 'p':
            sections.last() += QString::number(page);
            break;
        case 'P':
            sections.last() += QString::number(pages);
            break;
        case 'b':
            sections << QString();
            break;
        case '&':
            sections.last() += u'&';
            break;
        default:
            break; // the address and clock codes have nothing to show for package data
        }
    }
    TPageSetupLine line;
    line.left = sections.value(0);
    if (sections.size() == 2)
        line.right = sections[1];
    else if (sections.size() >= 3) {
        line.center = sections[1];
        line.right = sections.mid(2).join(QString());
    }
    return line;
}

QPageLayout BrowserPageLayout(const TBrowserPageSetup& setup) {
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                       QMarginsF(setup.marginLeft, setup.marginTop, setup.marginRight, setup.marginBottom),
                       QPageLayout::Inch);
}

QByteArray StampPageSetup(const QByteArray& pdf, const TBrowserPageSetup& setup, const QString& title,
                          const QDate& date, QString* error) {
    QString why;
    QTemporaryDir work;
    if (!work.isValid()) {
        if (error)
            *error = QStringLiteral("No temporary folder for the page header and footer");
        return pdf;
    }
    const QString form = work.filePath(QStringLiteral("form.pdf"));
    const QString stamp = work.filePath(QStringLiteral("stamp.pdf"));
    const QString out = work.filePath(QStringLiteral("printed.pdf"));
    try {
        WriteFileAtomically(form, pdf);
    } catch (const EFolioError& e) {
        if (error)
            *error = e.Message();
        return pdf;
    }
    QByteArray count;
    if (!RunQpdf({QStringLiteral("--show-npages"), form}, &count, &why)) {
        if (error)
            *error = why;
        return pdf;
    }
    const int pages = count.trimmed().toInt();
    if (pages <= 0 || !WriteStampPages(stamp, pages, setup, title, date, BrowserPageLayout(setup)) ||
        !RunQpdf({form, QStringLiteral("--overlay"), stamp, QStringLiteral("--"), out}, nullptr, &why)) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("The page header and footer could not be added") : why;
        return pdf;
    }
    QFile stamped(out);
    if (!stamped.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The page header and footer could not be added");
        return pdf;
    }
    return stamped.readAll();
}

TSendResult SendSheetsToPrinter(const QString& printerName, const QString& title, const QList<QImage>& sheets) {
    TQXRPrintJobStream job;
    job.Reset();
    for (int s = 0; s < sheets.size(); ++s)
        job.AddPicturePage(nullptr, s + 1, PclRasterSheet(sheets[s]));
    job.Reset();
    job.SetPosition(0);
    TSendResult result = job.Send(printerName, title, TQXRPrintJobStream::ptRaw);
    if (printerName.trimmed().isEmpty())
        result.errors << QStringLiteral("No printer was chosen.");
    return result;
}
