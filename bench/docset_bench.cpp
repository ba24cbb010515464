// Reading and writing a package of 200 forms and 2,000 pages (about 50 MB) in both formats.
// Each benchmark reports the file size and the peak memory its loop needed beyond what was
// resident before it (the set or the file it starts from).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>
#include <cstring>

#include "docset/Quirebook.h"
#include "docset/Sheaflet.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"

namespace {

// 200 forms of 10 pages with 24 KB of page PCL each give 2,000 pages and about 47 MB, before
// templates and annotations.
constexpr int kForms = 200;
constexpr int kPagesPerForm = 10;
constexpr int kPageBytes = 24 * 1024;

// Text lines at cursor positions, as a form's PCL mostly is.
QByteArray PagePcl(QRandomGenerator& random, int pageBytes) {
    QByteArray pcl;
    pcl.reserve(pageBytes + 80);
    int y = 150;
    // The loop stops at the first line that reaches pageBytes. A line is at most 72 bytes, so with
    // the form feed a page ends at most 72 bytes past pageBytes, within the 80 reserved.
    while (pcl.size() < pageBytes) {
        pcl += "\x1b*p" + QByteArray::number(150 + random.bounded(300)) + "x" + QByteArray::number(y) + "Y";
        for (int i = 0; i < 60; ++i)
            pcl += char(' ' + random.bounded(95));
        // y steps by 50 from 150 and goes back to 150 once it reaches 3000.
        y = y >= 3000 ? 150 : y + 50;
    }
    return pcl + "\x0c";
}

template <class Set> void FillLargeSet(Set& set) {
    // A fixed seed gives every run, and both formats, the same content.
    QRandomGenerator random(42);
    set.fworksheetNumber = "900001";
    set.fPlanCode = "BENCH";
    for (int f = 0; f < kForms; ++f) {
        // f / 2 gives pairs of forms a shared base, as in FORM0.100 and FORM0.101, while 100 + f
        // keeps each name distinct.
        const QString name = QStringLiteral("FORM%1.%2").arg(f / 2).arg(100 + f);
        auto form = std::make_unique<TDocSetForm>(name, "Form " + name, 1 + f % 2, "BORROWER", "LTR", true, false,
                                                  false, QString());
        for (int p = 1; p <= kPagesPerForm; ++p) {
            auto page = std::make_unique<TDocSetPage>(p, QStringLiteral("T%1-%2").arg(f).arg(p), false, QString(),
                                                      Now(), PagePcl(random, kPageBytes));
            page->fpclTemplate->SetBytes(PagePcl(random, 512));
            if (p == 1) {
                auto annotation = std::make_unique<TDocSetAnnotation>();
                annotation->DocSetAnnotation("checked", 300, 600, "bench", "01/01/2026", "12:00:00");
                page->AddDocSetAnnotation(std::move(annotation));
            }
            form->addPage(std::move(page));
        }
        set.fForms.Add(name, std::move(form));
    }
}

// Reads a kB field from /proc/self/status and returns it in MB, so "VmRSS: 204800 kB" gives 200.
// It returns 0 when the file can't be opened or the key is absent.
double StatusMb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts a fresh peak: what the measured loop needs beyond what is resident before it.
double StartPeak() {
    // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one, so
    // Report's later VmHWM reading covers only the measured loop.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return StatusMb("VmRSS:");
}

void Report(benchmark::State& state, qsizetype fileBytes, double residentBefore) {
    state.SetBytesProcessed(int64_t(state.iterations()) * fileBytes);
    state.counters["file_MB"] = double(fileBytes) / (1024.0 * 1024.0);
    // With no /proc both readings are 0, and the counter shows 0.
    state.counters["extra_peak_MB"] = StatusMb("VmHWM:") - residentBefore;
}

void BM_QuirebookWrite(benchmark::State& state) {
    TQuirebook set;
    FillLargeSet(set);
    QByteArray file;
    const double before = StartPeak();
    for (auto _ : state) {
        // Only the last iteration's file is kept; its size feeds Report.
        file = set.BuildFile(stALL, true);
        benchmark::DoNotOptimize(file.constData());
    }
    Report(state, file.size(), before);
}

void BM_QuirebookRead(benchmark::State& state) {
    QByteArray file;
    {
        TQuirebook source;
        FillLargeSet(source);
        file = source.BuildFile(stALL, true);
    }
    const double before = StartPeak();
    for (auto _ : state) {
        TQXRMemoryStream stream(file);
        TQuirebook set;
        set.LoadFromStream(stream);
        set.ProcessFormList();
        // Reading must return every page: 200 forms times 10 pages, 2,000 in all.
        if (set.TotalPageCount() != kForms * kPagesPerForm)
            state.SkipWithError("pages lost");
    }
    Report(state, file.size(), before);
}

void BM_SheafletWrite(benchmark::State& state) {
    TSheaflet set;
    FillLargeSet(set);
    QByteArray file;
    const double before = StartPeak();
    for (auto _ : state) {
        file = set.BuildFile(stALL, true, false);
        benchmark::DoNotOptimize(file.constData());
    }
    Report(state, file.size(), before);
}

void BM_SheafletRead(benchmark::State& state) {
    QByteArray file;
    {
        TSheaflet source;
        FillLargeSet(source);
        file = source.BuildFile(stALL, true, false);
    }
    const double before = StartPeak();
    for (auto _ : state) {
        TSheaflet set;
        // A parse failure and a short page count both end the benchmark with the same error.
        if (!set.parseSheaflet(TQXRMemoryStream(file)) || set.TotalPageCount() != kForms * kPagesPerForm)
            state.SkipWithError("pages lost");
    }
    Report(state, file.size(), before);
}

} // namespace

BENCHMARK(BM_QuirebookWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuirebookRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheafletWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheafletRead)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
