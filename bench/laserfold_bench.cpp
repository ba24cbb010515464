/*
 * Times laserfold::LaserfoldRun with input, output and log held in memory strings. It runs on a
 * generated 8 MB text stream, with and without -CNONE, and once for each .pcl file in the shared
 * corpus folder. Throughput is reported against the input size.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/laserfold_gen.h"
#include "laserfold/driver.h"

namespace {

// args is taken by value, so appending -S leaves the caller's vector unchanged.
void Convert(benchmark::State& state, const std::string& pcl, std::vector<std::string> args) {
    args.push_back("-S");
    for (auto _ : state) {
        std::string pdf, log;
        laserfold::LfRunIO io;
        io.input = &pcl;
        io.output = &pdf;
        io.log = &log;
        laserfold::LaserfoldRun(args, io);
        benchmark::DoNotOptimize(pdf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pcl.size()));
}

void BM_Text(benchmark::State& state) {
    static const std::string pcl = LaserfoldTextStream(8u << 20);
    // Arg 0 passes -CNONE; Arg 1 passes no extra option.
    Convert(state, pcl, state.range(0) ? std::vector<std::string>{} : std::vector<std::string>{"-CNONE"});
}
BENCHMARK(BM_Text)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Corpus(benchmark::State& state, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string pcl((std::istreambuf_iterator<char>(in)), {});
    Convert(state, pcl, {});
}

int RegisterCorpus() {
    std::filesystem::path dir = std::filesystem::path(FOLIO_SHARED_DIR) / "corpus";
    if (!std::filesystem::is_directory(dir))
        return 0;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".pcl")
            benchmark::RegisterBenchmark(("BM_Corpus/" + e.path().stem().string()).c_str(), BM_Corpus,
                                         e.path().string())
                ->Unit(benchmark::kMillisecond);
    return 0;
}
// Registration runs during static initialization, before BENCHMARK_MAIN reads the flags. With no
// corpus folder, nothing is added.
const int registered = RegisterCorpus();

} // namespace

BENCHMARK_MAIN();
