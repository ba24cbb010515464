// Building print jobs: a run over a large set, with and without stamps; drawing a job's pages.
#include "docset/DocSet.h"
#include "pcl/RasterDevice.h"
#include "print/PclPrintPages.h"
#include "print/PrintRun.h"

#include <benchmark/benchmark.h>

namespace {

// A set of `forms` two-page forms whose pages carry a few kilobytes of text and rules each.
std::unique_ptr<TDocSet> MakeSet(int forms) {
    auto set = std::make_unique<TDocSet>();
    set->fworksheetNumber = "4711";
    QByteArray page = "\x1b&l2A\x1b&l0O";
    for (int line = 0; line < 60; ++line)
        page += "\x1b*p100x" + QByteArray::number(200 + 50 * line) + "YLine " + QByteArray::number(line) +
                " of a loan document page with ordinary text on it\x1b*c1000a2b0P";
    for (int f = 0; f < forms; ++f) {
        const QString name = QStringLiteral("FORM%1").arg(f);
        auto form = std::make_unique<TDocSetForm>(name, name, 1, "B", f % 3 ? "LTR" : "LGL", true, false, false,
                                                  QString());
        for (int p = 1; p <= 2; ++p)
            form->addPage(std::make_unique<TDocSetPage>(p, QString(), false, QString(), QDateTime(), page));
        set->fForms.Add(name, std::move(form));
    }
    return set;
}

void BM_PrintRun(benchmark::State& state) {
    std::unique_ptr<TDocSet> set = MakeSet(int(state.range(0)));
    TDocTreeModel tree;
    tree.Build(set.get());
    TPrintRunOptions options;
    options.barCodes = state.range(1) != 0;
    options.formNames = state.range(1) != 0;
    options.duplex = true;
    options.order = TPrintOrder::LegalFirst;
    qint64 bytes = 0;
    for (auto _ : state) {
        const TPrintRunResult run = RunPrint(tree, options);
        bytes += run.job.size();
        benchmark::DoNotOptimize(run.job.constData());
    }
    state.SetBytesProcessed(bytes);
    state.counters["pages"] = double(state.range(0) * 2);
}
BENCHMARK(BM_PrintRun)->Args({50, 0})->Args({50, 1})->Args({500, 1})->Unit(benchmark::kMillisecond);

// Printing through the printer's drawing surface: every page of the job drawn at 300 dpi, black
// and white, as PrintJobAsPictures draws them (without a printer to take them).
void BM_DrawJobPages(benchmark::State& state) {
    std::unique_ptr<TDocSet> set = MakeSet(int(state.range(0)));
    TDocTreeModel tree;
    tree.Build(set.get());
    const QByteArray job = RunPrint(tree, TPrintRunOptions{}).job;
    TRasterOptions look;
    look.forScreen = false;
    int pages = 0;
    for (auto _ : state) {
        pages = 0;
        DrawJobPages(job, look, [&](const TJobPage& page) {
            benchmark::DoNotOptimize(page.image.constBits());
            ++pages;
            return true;
        });
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_DrawJobPages)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
