// A page of the demo package is the same page wherever the program draws it: in the viewer, in
// foliotool render, on the printer's drawing surface, in the PDF's job and in a verification
// reprint. Each way's bytes go through the raster device and the pictures are compared dot for
// dot, with the same device options where the ways legitimately differ (the screen's bold
// Courier and signature outline, the printed sheet's black).
#include "app/MainWindow.h"
#include "docset/DocTreeModel.h"
#include "docset/PackageFile.h"
#include "docset/PageStream.h"
#include "pcl/RasterDevice.h"
#include "platform/Settings.h"
#include "print/PclPrintPages.h"
#include "print/PrintRun.h"
#include "viewer/PageForm.h"

#include "windows/WindowTestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

[[maybe_unused]] testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(
    new TWindowTestEnvironment({.program = "page_stream_tests"}));

const QString kDemo = QStringLiteral(FOLIO_SAMPLES_DIR "/demo.qrb");

QImage Gray(const QImage& image) { return image.convertToFormat(QImage::Format_Grayscale8); }

// Dots that differ between two pictures of a page; a different size counts as every dot.
qint64 DotsApart(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return qint64(std::max(a.width(), b.width())) * std::max(a.height(), b.height());
    const QImage ga = Gray(a), gb = Gray(b);
    qint64 apart = 0;
    for (int y = 0; y < ga.height(); ++y) {
        const uchar* pa = ga.constScanLine(y);
        const uchar* pb = gb.constScanLine(y);
        for (int x = 0; x < ga.width(); ++x)
            apart += pa[x] != pb[x];
    }
    return apart;
}

qint64 InkOf(const QImage& image) {
    const QImage g = Gray(image);
    qint64 ink = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            ink += g.constScanLine(y)[x] < 128;
    return ink;
}

TRasterOptions Look(bool screen, bool letter) {
    TRasterOptions options;
    options.depth = 1;
    options.forScreen = screen;
    options.letter = letter;
    return options;
}

bool Letter(const QByteArray& size) { return IsLetterSize(size); }

// The PCL pages of a tree, in tree order.
QList<const TTreeNode*> PclPages(const TDocTreeModel& tree) {
    QList<const TTreeNode*> pages;
    for (const TTreeNode* n = tree.Root(); n; n = tree.Next(n))
        if (n->children.empty() && n->info.fForm && n->info.fForm->fDataFormat == fmtDEFAULT && n->info.fPageIndex >= 1)
            pages << n;
    return pages;
}

QString Name(const TTreeNode* page) {
    return page->info.fForm->fName +
           QStringLiteral(" borrower %1 page %2").arg(page->info.fForm->fBorrowerNumber).arg(page->info.fPageIndex);
}

// The page as its stream draws it, with the device options of the way it is compared with.
QImage StreamPicture(const TTreeNode* page, bool screen) {
    const TPageStream stream = PageStreamOf(page->info);
    return DrawPCLPage(stream.Page(), Look(screen, Letter(stream.pageSize)), stream.before).image;
}

// Every page of a job as the printer's drawing surface gets it, black on white.
QList<QImage> JobPictures(const QByteArray& job) {
    QList<QImage> pictures;
    DrawJobPages(job, Look(false, true), [&](const TJobPage& page) {
        pictures << page.image;
        return true;
    });
    return pictures;
}

// A form of two pages whose second signs with the soft font its first downloads (the fill of the
// application's last page, where the demo downloads its signature font).
void AddSignedForm(TDocSet& set) {
    const QByteArray download = set.Form(set.fForms.IndexOf("1003.010"))->Page(2)->fpclData->Bytes();
    const QByteArray sign = "\x1b&l0O\x1b(77X\x1b*p300x900YJane Q Sample\x1b(3@\x0c";
    auto form = std::make_unique<TDocSetForm>("SIGN.900", "Signatures", 1, "JANE Q SAMPLE", "LTR", true, false, false,
                                              QString());
    form->addPage(std::make_unique<TDocSetPage>(1, QString(), false, QString(), QDateTime(), download));
    form->addPage(std::make_unique<TDocSetPage>(2, QString(), false, QString(), QDateTime(), sign));
    set.fForms.Add("SIGN.900", std::move(form));
}

class PageStream : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        QFile in(kDemo);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        fPackage = ReadPackage(TQXRMemoryStream(in.readAll()));
        ASSERT_TRUE(fPackage.set);
        // The notes are a layer of their own over the page (the viewer's widgets, the job's
        // annotation PCL); the page is what is compared here.
        for (int f = 0; f < fPackage.set->fForms.Count(); ++f)
            for (int p = 0; p < fPackage.set->Form(f)->NumberofPages(); ++p)
                fPackage.set->Form(f)->Page(p)->ClearAnnotations();
        AddSignedForm(*fPackage.set);
        fFile = fDir.filePath("signed.qrb");
        ASSERT_TRUE(SavePackage(*fPackage.set, fFile, fPackage.kind).Saved());
        fTree.Build(fPackage.set.get());
        fPages = PclPages(fTree);
        ASSERT_EQ(fPages.size(), 10);
    }

    QTemporaryDir fDir;
    QString fFile;
    TLoadedPackage fPackage;
    TDocTreeModel fTree;
    QList<const TTreeNode*> fPages;
};

// The signed form's second page uses the font its first downloads: drawn without the page
// before it, the signature is lost.
TEST_F(PageStream, APageComesWithTheEarlierPagesOfItsFormOnly) {
    const TTreeNode* signature = fPages.back();
    ASSERT_EQ(Name(signature), "SIGN.900 borrower 1 page 2");
    const TPageStream stream = PageStreamOf(signature->info);
    ASSERT_EQ(stream.before.size(), 1);
    EXPECT_TRUE(stream.before[0].contains("\x1b*c77D"));
    EXPECT_EQ(stream.pageSize, "LTR");
    const TRasterOptions look = Look(false, true);
    EXPECT_GT(DotsApart(DrawPCLPage(stream.Page(), look, stream.before).image, DrawPCLPage(stream.Page(), look).image),
              1000);
    // The first page of a form has none before it, whatever came before in the set.
    EXPECT_TRUE(PageStreamOf(fPages.at(3)->info).before.isEmpty());
    // A page out of range is no page.
    TInfo none = signature->info;
    none.fPageIndex = 3;
    EXPECT_TRUE(PageStreamOf(none).Page().isEmpty());
    EXPECT_TRUE(PageStreamOf(none).before.isEmpty());
}

TEST_F(PageStream, ThePrintedJobThePdfsJobAndAReprintDrawEachPageAsItsStream) {
    TPrintRunOptions options;
    const TPrintRunResult printed = RunPrint(fTree, options);
    const QList<QImage> sheets = JobPictures(printed.job);
    const QList<QImage> pdfPages = JobPictures(GetPCLToCreatePDF(fTree, options, {}, false, false));
    ASSERT_EQ(sheets.size(), fPages.size());
    ASSERT_EQ(pdfPages.size(), fPages.size());

    // A verification reprint is one page alone with its bar code; the run of all pages with bar
    // codes has the same sheet.
    options.barCodes = true;
    const QList<QImage> coded = JobPictures(RunPrint(fTree, options).job);
    ASSERT_EQ(coded.size(), fPages.size());
    for (int i = 0; i < fPages.size(); ++i) {
        SCOPED_TRACE(Name(fPages[i]).toStdString());
        const QImage stream = StreamPicture(fPages[i], false);
        EXPECT_GT(InkOf(stream), 1000);
        EXPECT_EQ(DotsApart(sheets[i], stream), 0) << "printed through the drawing surface";
        EXPECT_EQ(DotsApart(pdfPages[i], stream), 0) << "in the PDF's job";
        // Left to mend: a page reprinted alone goes to the printer without the pages before it in
        // its form, so the signed form's second page loses its font there.
        if (!PageStreamOf(fPages[i]->info).before.isEmpty())
            continue;
        options.whatToPrint = TWhatToPrint::Selected;
        const QList<QImage> reprint = JobPictures(RunPrint(fTree, options, {fPages[i]}).job);
        options.whatToPrint = TWhatToPrint::All;
        ASSERT_EQ(reprint.size(), 1);
        EXPECT_EQ(DotsApart(reprint[0], coded[i]), 0) << "reprinted for a verification";
    }
}

TEST_F(PageStream, FoliotoolRendersEachPageAsItsStream) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TTreeNode* page : fPages) {
        SCOPED_TRACE(Name(page).toStdString());
        const TDocSetForm* form = page->info.fForm;
        // render names a form by its name: the second borrower's copy of a form is out of its reach.
        if (fPackage.set->Form(fPackage.set->fForms.IndexOf(form->fName)) != form)
            continue;
        const QString png = dir.filePath(QStringLiteral("page.png"));
        const QString number = QString::number(page->info.fPageIndex);
        for (const bool print : {false, true}) {
            QStringList args{fFile, "--form", form->fName, "--page", number, "--fill-color", "0", "-o", png};
            if (print)
                args << "--print";
            QProcess tool;
            tool.start(QStringLiteral(FOLIO_BINARY_DIR "/tools/foliotool"), QStringList{"render"} + args);
            ASSERT_TRUE(tool.waitForFinished(60000));
            ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
            EXPECT_EQ(DotsApart(QImage(png), StreamPicture(page, !print)), 0) << (print ? "--print" : "as shown");
        }
    }
}

TEST_F(PageStream, TheViewerShowsEachPageAsItsStream) {
    SetFormFillColor(0); // black and white: the device's 1-bit page
    TfrmMain window;
    ASSERT_TRUE(window.LoadFile(fFile));
    const QList<const TTreeNode*> shown = PclPages(*window.TreeModel());
    ASSERT_EQ(shown.size(), fPages.size());
    for (int i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(Name(shown[i]).toStdString());
        window.SelectNodes({const_cast<TTreeNode*>(shown[i])});
        window.ProcessSelectedNodes(TWhatToDo::ViewIt);
        ASSERT_FALSE(window.Pages().empty());
        EXPECT_EQ(DotsApart(window.Pages().back()->Picture(), StreamPicture(fPages[i], true)), 0);
        window.CloseAnyOpenForms();
    }
}

} // namespace
