#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "laserfold/driver.h"
#include "laserfold/raster.h"

namespace {

std::string Corpus(const char* name) {
    std::ifstream in(std::string(FOLIO_SHARED_DIR) + "/corpus/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void Convert(benchmark::State& state, const char* name, std::vector<std::string> switches) {
    const std::string pcl = Corpus(name);
    if (pcl.empty()) {
        state.SkipWithError("corpus not available");
        return;
    }
    switches.insert(switches.begin(), "-S");
    std::size_t pdfBytes = 0;
    for (auto _ : state) {
        std::string pdf, log;
        laserfold::LfRunIO io;
        io.input = &pcl;
        io.output = &pdf;
        io.log = &log;
        laserfold::LaserfoldRun(switches, io);
        pdfBytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pcl.size()));
    state.counters["pdf_bytes"] = double(pdfBytes);
}

// Full pages at 300 dpi in modes 2 and 3, delta rows, 150 dpi legal, the four modes.
BENCHMARK_CAPTURE(Convert, golfer_deflate, "gs_ljet4_golfer.pcl", {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, golfer_runlength, "gs_ljet4_golfer.pcl", {"-CNONE"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, snowflake_deflate, "gs_ljet3_snowflak.pcl", {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, snowflake_runlength, "gs_ljet3_snowflak.pcl", {"-CNONE"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, waterfall_deflate, "gs_laserjet_waterfal.pcl", {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, raster_modes_deflate, "raster_modes.pcl", {})->Unit(benchmark::kMillisecond);

// One 300-dpi letter row (2,550 pixels, 319 bytes) decoded in each mode.
void DecodeRow(benchmark::State& state) {
    const int mode = int(state.range(0));
    std::vector<std::uint8_t> row(laserfold::RASTER_ROW_BYTES, 0);
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 319; ++i) {
        switch (mode) {
        case 0:
            data.push_back(std::uint8_t(i * 37));
            break;
        case 1:
            data.push_back(2);
            data.push_back(std::uint8_t(i));
            i += 2;
            break;
        case 2:
            data.push_back(0xFE);
            data.push_back(std::uint8_t(i));
            i += 2;
            break;
        default:
            data.push_back(0x22);
            data.push_back(std::uint8_t(i));
            i += 2;
            break;
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(laserfold::PCL_DecodeRasterRow(mode, data.data(), data.size(), row.data(), 319));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(DecodeRow)->DenseRange(0, 3);

} // namespace

BENCHMARK_MAIN();
