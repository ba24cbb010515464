// The main window opening a package of 200 forms and 2,000 pages up to the filled tree, and a
// page viewer showing one page of it. Run headless (QT_QPA_PLATFORM=offscreen is set here).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "app/MainWindow.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "docset/PackageFile.h"
#include "docset/Quirebook.h"
#include <QFile>
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "pcl/PageRender.h"
#include "viewer/PageForm.h"
#include "viewer/ViewerMath.h"

namespace {

constexpr int kForms = 200;
constexpr int kPagesPerForm = 10;
constexpr int kPageBytes = 8 * 1024;

// A page of fill data (Courier, which the colour view shows in the fill colour) or, with
// printedText, of the form's own printed text in CG Times, which has no colour.
QByteArray PagePcl(QRandomGenerator& random, bool printedText = false) {
    QByteArray pcl = printedText ? "\x1b&l2A\x1b(s1p10v0s0b4101T" : "\x1b&l2A\x1b(s0p12h10v0s0b3T";
    int y = 150;
    while (pcl.size() < kPageBytes) {
        pcl += "\x1b*p" + QByteArray::number(150 + random.bounded(300)) + "x" + QByteArray::number(y) + "Y";
        for (int i = 0; i < 60; ++i)
            pcl += char('A' + random.bounded(26));
        y = y >= 3000 ? 150 : y + 50;
    }
    return pcl + "\x0c";
}

QString gPackage;
QString gPrintedTextPackage;

void BuildPackage(const QString& fileName, int forms = kForms, bool printedText = false) {
    TQuirebook set;
    QRandomGenerator random(7);
    set.fworksheetNumber = "900002";
    set.fPlanCode = "BENCH";
    for (int f = 0; f < forms; ++f) {
        const QString name = QStringLiteral("FORM%1").arg(f / 2);
        auto form = std::make_unique<TDocSetForm>(name, "FORM NUMBER " + name, 1 + f % 2,
                                                  f % 2 ? "JOHN SAMPLE" : "JANE SAMPLE", "LTR", true, false, false,
                                                  QString());
        for (int p = 1; p <= kPagesPerForm; ++p)
            form->addPage(
                std::make_unique<TDocSetPage>(p, QString(), false, QString(), Now(), PagePcl(random, printedText)));
        set.fForms.Add(name, std::move(form));
    }
    WriteFileAtomically(fileName, set.BuildFile(stALL, true));
}

// From the file to the filled tree in a main window that is already open, as the user opens a
// package: making and closing the window (its server windows, the stored log-in) are not timed.
void BM_OpenPackageToFilledTree(benchmark::State& state) {
    int nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<TfrmMain>();
        state.ResumeTiming();
        window->LoadFile(gPackage);
        nodes = 0;
        for (const TTreeNode* n = window->TreeModel()->Root(); n; n = window->TreeModel()->Next(n))
            ++nodes;
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["tree_nodes"] = nodes;
}

// The part of the opening that is the package reader's, for comparison.
void BM_ReadPackageOnly(benchmark::State& state) {
    QFile f(gPackage);
    f.open(QIODevice::ReadOnly);
    const TQXRMemoryStream bytes(f.readAll());
    for (auto _ : state) {
        auto loaded = ReadPackage(bytes);
        benchmark::DoNotOptimize(loaded.set.get());
    }
}

// Laying out the tree model, without widgets.
void BM_BuildTreeModel(benchmark::State& state) {
    QFile f(gPackage);
    f.open(QIODevice::ReadOnly);
    auto loaded = ReadPackage(TQXRMemoryStream(f.readAll()));
    TDocTreeModel tree;
    for (auto _ : state) {
        tree.Build(loaded.set.get());
        benchmark::DoNotOptimize(tree.Root());
    }
}

// From the page's node in the tree to its pixels on the viewer's screen widget: drawing the page,
// smoothing, scaling to the zoom, painting the window. Arguments: a colour page (1) or a black-and-
// white one (0), the zoom in percent (20 and 37, the viewer's own size: made smaller; 100: shown
// at the size it is drawn), and the page: fill data in Courier (0) or printed text without colour
// (1). Qt scales on worker threads too, so the CPU time is the process's.
void BM_ShowOnePageInViewer(benchmark::State& state) {
    SetFormFillColor(int(state.range(0)));
    TfrmMain window;
    window.LoadFile(state.range(2) ? gPrintedTextPackage : gPackage);
    TTreeNode* page = window.TreeModel()->Next(window.TreeModel()->Next(window.TreeModel()->Root()));
    TPageForm::SetZoom(double(state.range(1)));
    for (auto _ : state) {
        window.SelectNodes({page});
        window.ProcessSelectedNodes(TWhatToDo::ViewIt);
        QApplication::processEvents();
        state.PauseTiming();
        window.CloseAnyOpenForms();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TPageForm::SetZoom(double(state.range(1)));
        state.ResumeTiming();
    }
}

// The smoothing of a shown page on its own, a page of the package as the viewer draws it:
// argument 1 a colour page with its two passes, 0 a black-and-white one with its one pass, in
// 8-bit gray. Made in one go from the page, and, for comparison, pass after pass in place on a
// copy of it.
QImage SmoothingInput(bool colour) {
    QRandomGenerator random(7);
    const QImage page = DrawViewerPage(PagePcl(random), colour, "LTR").image;
    return colour ? page : page.convertToFormat(QImage::Format_Grayscale8);
}

void BM_SmoothedPicture(benchmark::State& state) {
    const QImage page = SmoothingInput(state.range(0) != 0);
    const int passes = state.range(0) ? 2 : 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(SmoothedPicture(page, passes).constBits());
}

void BM_SmoothPassesInPlace(benchmark::State& state) {
    const QImage page = SmoothingInput(state.range(0) != 0);
    const int passes = state.range(0) ? 2 : 1;
    for (auto _ : state) {
        QImage work = page;
        for (int i = 0; i < passes; ++i)
            SmoothPass(work);
        benchmark::DoNotOptimize(work.constBits());
    }
}

// Scaling the smoothed page to the viewer's own size (37 %), colour or gray, and Qt's smooth
// scaling of it for comparison.
QSize ShownSize(const QImage& page) { return QSize(qRound(page.width() * 0.37), qRound(page.height() * 0.37)); }

void BM_ScaledPicture(benchmark::State& state) {
    const QImage page = SmoothedPicture(SmoothingInput(state.range(0) != 0), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScaledPicture(page, ShownSize(page)).constBits());
}

void BM_QtSmoothScaling(benchmark::State& state) {
    const QImage page = SmoothedPicture(SmoothingInput(state.range(0) != 0), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            page.scaled(ShownSize(page), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).constBits());
}

} // namespace

BENCHMARK(BM_OpenPackageToFilledTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackageOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTreeModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowOnePageInViewer)
    ->ArgNames({"colour", "zoom", "printed"})
    ->Args({1, 20, 0})
    ->Args({1, 37, 0})
    ->Args({1, 100, 0})
    ->Args({0, 20, 0})
    ->Args({0, 37, 0})
    ->Args({1, 20, 1})
    ->Args({1, 37, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothedPicture)->ArgName("colour")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothPassesInPlace)->ArgName("colour")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaledPicture)->ArgName("colour")->Arg(1)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtSmoothScaling)
    ->ArgName("colour")
    ->Arg(1)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("APPDATA", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    TScriptedPrompt prompt;
    TSettingsFiles files;
    files.userFile = home.filePath("user.conf");
    files.machineFile = home.filePath("machine.conf");
    files.configFile = home.filePath("folioview.cfg");
    files.programFile = home.filePath("folioview");
    TQXRRegistry registry(files);
    SetQXRRegistry(&registry);
    gPackage = home.filePath("large.qrb");
    BuildPackage(gPackage);
    gPrintedTextPackage = home.filePath("printed.qrb");
    BuildPackage(gPrintedTextPackage, 2, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetQXRRegistry(nullptr);
    return 0;
}
