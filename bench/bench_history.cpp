// The change check runs on every package opened or saved: the CRC must keep up with package
// sizes, and a check of a large package against its history must stay well under a second.
#include "docset/DocSet.h"
#include "docset/FormCrc.h"
#include "docset/History.h"
#include "docset/Stamps.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_FormCrc(benchmark::State& state) {
    QByteArray bytes(int(state.range(0)) * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31);
    for (auto _ : state) {
        TQXRMemoryStream stream(bytes);
        benchmark::DoNotOptimize(FormCrcOfStream(stream));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_FormCrc)->Arg(50)->Unit(benchmark::kMillisecond);

// A package of `forms` forms of three 40 KB pages each, checked against its own history (the
// usual reopening: nothing changed, nothing written).
void BM_CheckUnchangedPackage(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/";
    TDocSet set;
    set.fworksheetNumber = "1234567";
    for (int f = 0; f < state.range(0); ++f) {
        const QString name = QString("FORM%1").arg(f);
        auto form = std::make_unique<TDocSetForm>(name, "Description", 1 + f % 2, "B", "LTR", false, false, false, "");
        for (int p = 0; p < 3; ++p)
            form->addPage(std::make_unique<TDocSetPage>(p + 1, "T", false, "", QDateTime(),
                                                        QByteArray(40 * 1024, char('a' + f % 26))));
        set.fForms.Add(name, std::move(form));
    }
    set.CheckFormsThatHaveChanged(path);
    for (auto _ : state)
        set.CheckFormsThatHaveChanged(path);
}
BENCHMARK(BM_CheckUnchangedPackage)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_BarcodeStamp(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeBarcodeStamp("BR", "LTR", "PORTRAIT", "128", "0012345NOTE-ADDENDUM112"));
}
BENCHMARK(BM_BarcodeStamp)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
