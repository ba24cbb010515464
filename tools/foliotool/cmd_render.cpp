/*
 * Adds the render command, which draws one page at 300 dpi and saves it as a PNG file. Render
 * parses the switches and chooses one of three paths: a named form of a package, a stand-alone
 * .xml or .htm file, or a plain PCL stream. Forms that the browser draws go through
 * RenderBrowserForm. PCL pages go through PageImage, which also gets the pages before the chosen
 * one. WritePng saves the image and reports its size.
 */
#include "tools/foliotool/Command.h"

#include "app/MainLogic.h"
#include "docset/PackageFile.h"
#include "docset/PageStream.h"
#include "pcl/PCLBuffer.h"
#include "pcl/PageRender.h"
#include "pcl/RasterDevice.h"
#include "viewer/FormBrowser.h"
#include "viewer/SmartDocData.h"

#include <QFile>
#include <cstdio>

namespace {

const char kUsage[] = "render FILE [--form NAME] [--page N] [--print] [--fill-color 0|1] -o OUT.png\n"
                      "                          draw one page at 300 dpi (the viewer's way, or page by page\n"
                      "                          with --print) and write it as PNG; a DIVIR Oda or HTML form\n"
                      "                          (a package's, or an .xml or .htm file) is drawn as the browser\n"
                      "                          prints it";

// A DIVIR Oda or HTML page as the browser prints it, at 300 dpi: its view, or for data that are
// no form, the data as the viewer shows them.
int RenderBrowserForm(const QByteArray& data, const QString& what, int pageNumber, int pageCount, const QString& out);

// The page as the viewer draws it (at the form's size), or with print as the printer's drawing
// surface gets it (at the page's own size); what could not be drawn is said on standard error.
// A fill colour of 0 draws black and white.
QImage PageImage(const QByteArray& page, const QByteArray& pageSize, bool print, std::uint32_t fillColor,
                 const QList<QByteArray>& earlierPages = {}) {
    TRasterOptions options;
    // A fill colour of 0 draws at 1 bit per dot; any other fill colour draws at 8 bits.
    options.depth = fillColor == 0 ? 1 : 8;
    options.fillColor = fillColor;
    options.forScreen = !print;
    // When printing, the letter size is judged from the printed page setup; otherwise it is judged
    // from the given page size.
    options.letter = IsLetterSize(print ? PrintedPageSetup(page, pageSize).size : pageSize);
    const TRenderedPage rendered = DrawPCLPage(page, options, earlierPages);
    // Warnings are only reported; the image is returned even when part of the page could not be
    // drawn.
    for (const QString& warning : rendered.warnings)
        std::fprintf(stderr, "warning: %s\n", qPrintable(warning));
    return rendered.image;
}

int WritePng(const QImage& image, const QString& out, int pageNumber, int pageCount) {
    // The report line reads, for example, "out.png: page 2 of 5, W x H dots".
    if (!image.save(out, "PNG"))
        return Fail(QStringLiteral("cannot write %1").arg(out));
    std::fprintf(stderr, "%s: page %d of %d, %d x %d dots\n", qPrintable(out), pageNumber, pageCount, image.width(),
                 image.height());
    return 0;
}

// A page of a package's form as every part of the program draws it, at the form's page size.
int RenderForm(const QString& file, const QString& formName, int pageNumber, bool print, std::uint32_t fillColor,
               const QString& out) {
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(file);
    TLoadedPackage package = ReadPackage(bytes);
    // A package of a known kind that did not load reports the reader's error. Kind None means the
    // file is no package at all.
    if (!package.set && package.kind != TPackageKind::None)
        return Fail(file + QStringLiteral(": ") + package.error);
    if (!package.set)
        return Fail(QStringLiteral("%1 is not a Quirebook or Sheaflet package").arg(file));
    const int index = package.set->fForms.IndexOf(formName);
    if (index < 0)
        return Fail(QStringLiteral("%1 has no form \"%2\"").arg(file, formName));
    TDocSetForm* form = package.set->Form(index);
    // A page of this form is fetched with GetFill; a null fill is reported as a page number beyond
    // the form's page count.
    if (form->IsASmartDoc()) {
        TInfo info;
        info.fForm = form;
        info.fPageIndex = pageNumber;
        TQXRMemoryStream* fill = info.GetFill();
        if (!fill)
            return Fail(QStringLiteral("form \"%1\" has %2 page(s)").arg(formName).arg(form->NumberofPages()));
        return RenderBrowserForm(fill->Bytes(), QStringLiteral("form \"%1\"").arg(formName), pageNumber,
                                 form->NumberofPages(), out);
    }
    // Only the default and colour PCL formats hold pages that can be drawn here.
    if (form->fDataFormat != fmtDEFAULT && form->fDataFormat != fmtColorPCL)
        return Fail(QStringLiteral("form \"%1\" does not hold PCL pages").arg(formName));
    TInfo info;
    info.fForm = form;
    info.fPageIndex = pageNumber;
    info.fNodeType = ntPage;
    // Only the upper bound is checked here; Render already refused page numbers below 1.
    if (pageNumber > form->NumberofPages())
        return Fail(QStringLiteral("form \"%1\" has %2 page(s)").arg(formName).arg(form->NumberofPages()));
    // The page stream supplies the page, its size and the earlier pages, which go on to PageImage.
    const TPageStream page = PageStreamOf(info);
    const QImage image = PageImage(page.Page(), page.pageSize, print, fillColor, page.before);
    return WritePng(image, out, pageNumber, form->NumberofPages());
}

int RenderBrowserForm(const QByteArray& data, const QString& what, int pageNumber, int pageCount, const QString& out) {
    const TBrowserContent content = BrowserContentOf(data);
    if (!content.isForm)
        std::fprintf(stderr, "warning: %s holds no DIVIR Oda view; drawn as text\n", qPrintable(what));
    QString error;
    const QImage image = RenderFormPage(content.html, content.mimeType, 300, &error);
    if (image.isNull())
        return Fail(error);
    return WritePng(image, out, pageNumber, pageCount);
}

int Render(QStringList args) {
    const QString out = TakeOption(args, QStringLiteral("-o"));
    const QString form = TakeOption(args, QStringLiteral("--form"));
    const QString pageText = TakeOption(args, QStringLiteral("--page"));
    const QString fillText = TakeOption(args, QStringLiteral("--fill-color"));
    const bool print = TakeFlag(args, QStringLiteral("--print"));
    if (args.size() != 1 || out.isEmpty())
        return Fail(QStringLiteral("usage: foliotool %1").arg(QString::fromLatin1(kUsage)));

    int pageNumber = 1;
    if (!pageText.isEmpty()) {
        bool ok = false;
        pageNumber = pageText.toInt(&ok);
        if (!ok || pageNumber < 1)
            return Fail(QStringLiteral("--page wants a page number from 1 on, not \"%1\"").arg(pageText));
    }
    // With no switch, or with 1, the colour value 0xFF0000 is used. 0 gives black and white, and
    // any other text fails.
    std::uint32_t fillColor = 0xFF0000;
    if (!fillText.isEmpty()) {
        if (fillText == QLatin1String("0"))
            fillColor = 0;
        else if (fillText != QLatin1String("1"))
            return Fail(QStringLiteral("--fill-color is 0 (black and white) or 1 (colour)"));
    }

    const QString file = args.first();
    if (!QFile::exists(file))
        return Fail(QStringLiteral("no such file: %1").arg(file));

    // --form always takes the package path, whatever the file's extension.
    if (!form.isEmpty())
        return RenderForm(file, form, pageNumber, print, fillColor, out);
    // A DIVIR Oda or HTML file of its own, as the viewer opens it: the browser draws it.
    const QString extension = ExtensionOf(file);
    // The extension is compared against upper-case names.
    if (extension == QLatin1String("XML") || extension == QLatin1String("HTM")) {
        // Such a file is a single form, so only page 1 can be drawn.
        if (pageNumber != 1)
            return Fail(QStringLiteral("%1 is one form: draw it without --page").arg(file));
        QFile data(file);
        if (!data.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot read %1").arg(file));
        return RenderBrowserForm(data.readAll(), file, 1, 1, out);
    }

    TPCLBuffer buffer;
    buffer.LoadFromFile(file);
    // The whole stream is parsed first so the page count is known before the page number is
    // checked.
    buffer.ParseEntirePCL();
    if (pageNumber > buffer.GetPageCount())
        return Fail(QStringLiteral("%1 has %2 printable page(s)").arg(file).arg(buffer.GetPageCount()));
    QList<QByteArray> earlier;
    // For page 3, for example, this collects the bytes of pages 1 and 2.
    for (int n = 1; n < pageNumber; ++n)
        earlier << buffer.GetPCLPage(n)->Bytes();
    // A stream that names no page size is drawn as "LGL".
    const QByteArray size = buffer.GetPageSize().isEmpty() ? QByteArray("LGL") : buffer.GetPageSize();
    const QImage image = PageImage(buffer.GetPCLPage(pageNumber)->Bytes(), size, print, fillColor, earlier);
    return WritePng(image, out, pageNumber, buffer.GetPageCount());
}

} // namespace

FOLIOTOOL_COMMAND(render, "render", kUsage, [](const QStringList& args) { return Render(args); })
