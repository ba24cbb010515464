// Scanning a large stream into pages and emitted commands, and drawing a dense letter page on
// the raster device.
#include <benchmark/benchmark.h>

#include "pcl/PCLBuffer.h"
#include "pcl/RasterDevice.h"

namespace {

QByteArray Esc(const char* s) { return QByteArray(1, '\x1b') + s; }

// A form-like stream: text lines in two fonts, rules, a raster strip, a form feed per page.
QByteArray LargeStream(qsizetype target) {
    QByteArray page;
    page += Esc("E") + Esc("&l2a0o0e66F") + Esc("&l6D") + Esc("&a0L");
    for (int line = 0; line < 50; ++line) {
        page += Esc("*p100x") + QByteArray::number(200 + line * 60) + "Y";
        page += Esc("(8U") + Esc("(s1p10v0s0b4148T") + "Borrower name and address line ";
        page += Esc("(s0p12h10v0s3b4099T") + QByteArray::number(line) + " JOHN Q. PUBLIC, 1 MAIN STREET";
        page += Esc("*c2400a3b0P");
    }
    page += Esc("*t300R") + Esc("*r1A") + Esc("*b2M");
    for (int row = 0; row < 40; ++row)
        page += Esc("*b6W") + QByteArray("\xFE\xFF\x02\x0F\xF0\x0F", 6);
    page += Esc("*rB") + "\x0c";
    QByteArray out;
    out.reserve(target + page.size());
    while (out.size() < target)
        out += page;
    return out;
}

QByteArray DenseLetterPage() {
    QByteArray page = Esc("&l2a0o0e66F") + Esc("&l6D") + Esc("&a0L");
    for (int line = 0; line < 60; ++line) {
        page += Esc("*p60x") + QByteArray::number(150 + line * 50) + "Y";
        page += Esc("(s1p10v0s0b4148T") + "Name of borrower: ";
        page += Esc("(s0p12h10v0s0b4099T") + "JOHN Q. PUBLIC  123-45-6789  ";
        page += Esc("(s1p10v0s0b4101T") + "Years at address 12, employer ACME MORTGAGE";
        page += Esc("*p0x") + QByteArray::number(160 + line * 50) + "Y" + Esc("*c2400a2b0P");
    }
    return page + "\x0c";
}

void BM_ScanLargeStream(benchmark::State& state) {
    const QByteArray stream = LargeStream(10 * 1024 * 1024);
    for (auto _ : state) {
        TPCLBuffer buffer;
        buffer.LoadFromString(stream);
        buffer.ParseEntirePCL();
        benchmark::DoNotOptimize(buffer.GetPageCount());
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_ScanLargeStream)->Unit(benchmark::kMillisecond);

// The dense page through Laserfold's interpreter onto the raster device: 1-bit, then 8-bit.
void BM_RasterDenseLetterPage(benchmark::State& state) {
    const QByteArray page = DenseLetterPage();
    TRasterOptions options;
    options.depth = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawPCLPage(page, options).image.width());
}
BENCHMARK(BM_RasterDenseLetterPage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace
