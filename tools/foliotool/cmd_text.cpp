/*
 * Adds the text command, which prints the text that Laserfold's interpreter finds in PCL pages,
 * with a form feed between pages. Text reads the file, hands packages to PackageText, and sends
 * plain streams to InterpretText once NotPcl has found nothing against them. Package forms are
 * first rebuilt into print job bytes by FormPages. TextWritten flushes standard output afterwards,
 * so a failed write becomes a failing exit.
 */
#include "tools/foliotool/Command.h"

#include "docset/PackageFile.h"
#include "laserfold/text_device.h"
#include "print/PrintJobStream.h"

#include <QFile>
#include <cstdio>

namespace {

const char kUsage[] = "text FILE|PACKAGE [--form NAME] [--page N]\n"
                      "                          print the text of a PCL stream's pages, or of a package's PCL\n"
                      "                          forms, as Laserfold prints it: in reading order, pages parted\n"
                      "                          by form feeds";

// The copy is made with an explicit length, so zero bytes inside the data are kept.
std::string Bytes(const QByteArray& bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

// first is shared across calls, so a form feed goes only between pages and never before the first
// one the caller asks for.
void PrintPages(const std::vector<laserfold::LfTextPage>& pages, bool& first) {
    for (const laserfold::LfTextPage& page : pages) {
        if (!first)
            std::fputc('\f', stdout);
        first = false;
        const std::string text = laserfold::PageText(page);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

// Pages of a form as the PDF export sends them to Laserfold, without stamps.
QByteArray FormPages(TDocSet& set, TDocSetForm* form, int from, int to) {
    TQXRPrintJobStream job;
    job.SetDocSet(&set);
    // PDF output mode, as the PDF export uses; one AddPCLPage call is made for each page from
    // "from" to "to", both included.
    job.SetPDFOutput(true);
    for (int n = from; n <= to; ++n) {
        TInfo info;
        info.fForm = form;
        info.fPageIndex = n;
        info.fNodeType = ntPage;
        job.AddPCLPage(info);
    }
    return job.Bytes();
}

bool IsPclForm(const TDocSetForm* form) { return form->fDataFormat == fmtDEFAULT || form->fDataFormat == fmtColorPCL; }

int PackageText(const QString& file, TDocSet& set, const QString& formName, int pageNumber) {
    bool first = true;
    if (formName.isEmpty()) {
        // Without a form name every form is printed, so a page number has no form to refer to.
        if (pageNumber > 0)
            return Fail(QStringLiteral("--page needs --form NAME in a package"));
        // Every PCL form, each under its name.
        for (int i = 0; i < set.fForms.Count(); ++i) {
            TDocSetForm* form = set.Form(i);
            // Deleted forms, forms that hold no PCL, and forms with no pages are skipped without a
            // heading.
            if (form->fDeleted || !IsPclForm(form) || form->NumberofPages() == 0)
                continue;
            // A form feed separates this form's heading from the previous form's text.
            if (!first)
                std::fputc('\f', stdout);
            std::printf("==> %s <==\n", qPrintable(form->fName));
            // Reset so that PrintPages puts no form feed between the heading and the form's first
            // page.
            first = true;
            PrintPages(laserfold::InterpretText(Bytes(FormPages(set, form, 1, form->NumberofPages()))), first);
            // Set false even when the form gave no pages, so the next heading still gets its form
            // feed.
            first = false;
        }
        return 0;
    }
    const int index = set.fForms.IndexOf(formName);
    if (index < 0)
        return Fail(QStringLiteral("%1 has no form \"%2\"").arg(file, formName));
    TDocSetForm* form = set.Form(index);
    if (!IsPclForm(form))
        return Fail(QStringLiteral("form \"%1\" does not hold PCL pages").arg(formName));
    // pageNumber 0 means the whole form; page numbers below 1 given by the user were already
    // refused in Text.
    if (pageNumber > form->NumberofPages())
        return Fail(QStringLiteral("form \"%1\" has %2 page(s)").arg(formName).arg(form->NumberofPages()));
    if (pageNumber == 0) {
        PrintPages(laserfold::InterpretText(Bytes(FormPages(set, form, 1, form->NumberofPages()))), first);
        return 0;
    }
    // The pages before it leave their soft fonts and macros behind, as on paper.
    const QByteArray before = pageNumber > 1 ? FormPages(set, form, 1, pageNumber - 1) : QByteArray();
    // For page 3, for example, pages 1 and 2 go in as the earlier bytes, and only page 3's text is
    // printed.
    PrintPages(laserfold::InterpretText(Bytes(FormPages(set, form, pageNumber, pageNumber)), {}, Bytes(before)), first);
    return 0;
}

// Bytes that no PCL stream is made of: a PDF, or binary data without a single escape sequence.
QString NotPcl(const QByteArray& bytes) {
    // Three tests in turn: empty data, a PDF signature, and data with no escape byte where control
    // bytes make up more than a tenth.
    if (bytes.isEmpty())
        return QStringLiteral("is empty");
    if (bytes.startsWith("%PDF-"))
        return QStringLiteral("is a PDF file, not a PCL stream");
    if (!bytes.contains('\x1b')) {
        qsizetype control = 0;
        for (const char c : bytes) {
            const unsigned char u = static_cast<unsigned char>(c);
            // Carriage return, line feed, form feed, tab and backspace are not counted as control
            // bytes.
            if (u < 32 && u != '\r' && u != '\n' && u != '\f' && u != '\t' && u != '\b')
                ++control;
        }
        // With 100 bytes, 11 control bytes give 110 > 100 and the data are refused; 10 give 100,
        // which is not more, so the data pass.
        if (control * 10 > bytes.size())
            return QStringLiteral("holds no PCL");
    }
    return QString();
}

int Text(QStringList args) {
    const QString form = TakeOption(args, QStringLiteral("--form"));
    const QString pageText = TakeOption(args, QStringLiteral("--page"));
    // A positional starting with "--" is a switch that this command does not know.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")))
        return Fail(QStringLiteral("usage: foliotool %1").arg(QString::fromLatin1(kUsage)));
    // 0 stands for all pages.
    int pageNumber = 0;
    if (!pageText.isEmpty()) {
        bool ok = false;
        pageNumber = pageText.toInt(&ok);
        if (!ok || pageNumber < 1)
            return Fail(QStringLiteral("--page wants a page number from 1 on, not \"%1\"").arg(pageText));
    }

    const QString file = args.first();
    QFile in(file);
    if (!in.exists())
        return Fail(QStringLiteral("no such file: %1").arg(file));
    if (!in.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1: %2").arg(file, in.errorString()));
    const QByteArray bytes = in.readAll();

    TQXRMemoryStream stream(bytes);
    // Every file is tried as a package first, whatever its name.
    TLoadedPackage package = ReadPackage(stream);
    if (package.set)
        return PackageText(file, *package.set, form, pageNumber);
    // A file named like a package that does not load reports the reader's error instead of being
    // treated as PCL.
    if (IsPackageFileName(file))
        return Fail(QStringLiteral("%1 is not a Quirebook or Sheaflet package: %2").arg(file, package.error));
    if (!form.isEmpty())
        return Fail(QStringLiteral("%1 is no package: --form names a form of a package").arg(file));
    if (const QString why = NotPcl(bytes); !why.isEmpty())
        return Fail(QStringLiteral("%1 %2").arg(file, why));

    const std::vector<laserfold::LfTextPage> pages = laserfold::InterpretText(Bytes(bytes));
    bool first = true;
    if (pageNumber == 0) {
        PrintPages(pages, first);
        return 0;
    }
    // The interpreter's page count is the bound, and page n is at index n - 1.
    if (size_t(pageNumber) > pages.size())
        return Fail(QStringLiteral("%1 has %2 page(s)").arg(file).arg(pages.size()));
    PrintPages({pages[size_t(pageNumber - 1)]}, first);
    return 0;
}

} // namespace

// Text that did not reach its file is no success.
int TextWritten(const QStringList& args) {
    const int code = Text(args);
    // Checked even when Text succeeded; otherwise Text's own exit code is kept.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return Fail(QStringLiteral("the text could not be written to standard output"));
    return code;
}

FOLIOTOOL_COMMAND(text, "text", kUsage, [](const QStringList& args) { return TextWritten(args); })
