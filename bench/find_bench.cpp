// Finding in a package of 200 forms and 2,000 pages of text: the first search, which reads every
// page's text, the same search again on text already read, and how long the event loop of the
// thread that started a first search went without a turn (the window's responsiveness).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include "docset/DocSet.h"
#include "find/PackageFind.h"
#include "platform/Clock.h"

namespace {

constexpr int kForms = 200;
constexpr int kPagesPerForm = 10;
constexpr int kLinesPerPage = 60;

const char* const kWords[] = {"the",      "borrower",  "shall",    "pay",      "lender", "escrow",   "amount",
                              "interest", "principal", "property", "mortgage", "note",   "security", "instrument",
                              "of",       "and",       "to",       "in",       "any",    "such",     "rate"};

// A page of a closing form: lines of words at cursor positions, Courier, with a rider clause on
// every tenth page.
QByteArray PagePcl(QRandomGenerator& random, int pageIndex) {
    QByteArray pcl = "\x1b"
                     "E\x1b(8U\x1b(s0p12h10v0s0b3T";
    for (int line = 0; line < kLinesPerPage; ++line) {
        pcl += "\x1b*p150x" + QByteArray::number(200 + line * 50) + "Y";
        for (int w = 0; w < 10; ++w) {
            pcl += kWords[random.bounded(int(std::size(kWords)))];
            pcl += ' ';
        }
    }
    if (pageIndex % 10 == 3)
        pcl += "\x1b*p150x170YThe escrow waiver rider applies to this loan.";
    return pcl + "\x0c";
}

const TDocSet& LargeSet() {
    static const std::unique_ptr<TDocSet> set = [] {
        auto s = std::make_unique<TDocSet>();
        QRandomGenerator random(42);
        for (int f = 0; f < kForms; ++f) {
            const QString name = QStringLiteral("FORM.%1").arg(100 + f);
            auto form = std::make_unique<TDocSetForm>(name, "Form " + name, 1 + f % 2, "BORROWER", "LTR", true, false,
                                                      false, QString());
            for (int p = 1; p <= kPagesPerForm; ++p)
                form->addPage(std::make_unique<TDocSetPage>(p, QString(), false, QString(), Now(),
                                                            PagePcl(random, f * kPagesPerForm + p)));
            s->fForms.Add(name, std::move(form));
        }
        return s;
    }();
    return *set;
}

const TFindQuery kQuery{"escrow waiver rider"};

void BM_FirstSearch(benchmark::State& state) {
    std::size_t hits = 0;
    for (auto _ : state) {
        TPackageFind find(LargeSet());
        hits = find.Search(kQuery).size();
    }
    state.counters["hits"] = double(hits);
    state.counters["pages"] = kForms * kPagesPerForm;
}
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_RepeatedSearch(benchmark::State& state) {
    TPackageFind find(LargeSet());
    find.Search(kQuery);
    std::size_t hits = 0;
    for (auto _ : state)
        hits = find.Search({"principal and interest"}).size();
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_RepeatedSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// A first search through the find job, as the find bar starts it: the starting thread keeps its
// event loop; the longest wait a 10 ms timer saw there is reported.
void BM_FirstSearchEventLoopGap(benchmark::State& state) {
    double longestMs = 0;
    for (auto _ : state) {
        TPackageFind find(LargeSet());
        TFindJob job(find);
        QEventLoop loop;
        QObject::connect(&job, &TFindJob::Finished, &loop, &QEventLoop::quit);
        QElapsedTimer since;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] { longestMs = std::max(longestMs, double(since.restart())); });
        since.start();
        tick.start();
        job.Start(kQuery);
        loop.exec();
    }
    state.counters["longest_gap_ms"] = longestMs;
}
BENCHMARK(BM_FirstSearchEventLoopGap)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
