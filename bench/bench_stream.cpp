// Byte-stream helpers on package-sized content: they must stay linear in the content size.
#include "platform/MemoryStream.h"

#include <benchmark/benchmark.h>

namespace {

// About 50 MB of PCL-like text with `marks` occurrences of the mark spread through it.
QByteArray MakeContent(qsizetype bytes, int marks) {
    // Each of the marks chunks is bytes / marks filler bytes followed by the 5-byte mark. With 50
    // MB and 100,000 marks that is 524 filler bytes a chunk.
    QByteArray filler(bytes / marks, 'x');
    QByteArray content;
    // The 8 spare bytes per mark cover the 5-byte mark, and the filler rounds down, so the appends
    // fit the reservation.
    content.reserve(bytes + marks * 8);
    for (int i = 0; i < marks; ++i) {
        content += filler;
        content += "\x1b&l0O";
    }
    return content;
}

void BM_ChangeString50MB(benchmark::State& state) {
    const QByteArray content = MakeContent(50 * 1024 * 1024, int(state.range(0)));
    // A fresh stream each iteration, because the replacement no longer contains the mark and a
    // second pass over a changed stream would find nothing to change.
    for (auto _ : state) {
        TQXRMemoryStream s(content);
        s.ChangeString("\x1b&l0O", "\x1b&l1O\x1b&a0P");
        benchmark::DoNotOptimize(s.Size());
    }
    state.SetBytesProcessed(state.iterations() * content.size());
}
BENCHMARK(BM_ChangeString50MB)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SearchForCaseInsensitive50MB(benchmark::State& state) {
    const QByteArray content = MakeContent(50 * 1024 * 1024, 10);
    // Built once, outside the loop. The searched phrase appears nowhere in the content, so no
    // search can end early on a hit.
    TQXRMemoryStream s(content);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.SearchFor("not there", 1, true));
    state.SetBytesProcessed(state.iterations() * content.size());
}
BENCHMARK(BM_SearchForCaseInsensitive50MB)->Unit(benchmark::kMillisecond);

void BM_Base64RoundTrip10MB(benchmark::State& state) {
    const QByteArray content = MakeContent(10 * 1024 * 1024, 1000);
    for (auto _ : state) {
        TQXRMemoryStream s(content);
        // Encoding and then decoding the same stream keeps every iteration starting from the same
        // 10 MB.
        s.Base64EncodeData();
        s.Base64DecodeData();
        benchmark::DoNotOptimize(s.Size());
    }
    state.SetBytesProcessed(state.iterations() * content.size());
}
BENCHMARK(BM_Base64RoundTrip10MB)->Unit(benchmark::kMillisecond);

void BM_CompressUncompress10MB(benchmark::State& state) {
    const QByteArray content = MakeContent(10 * 1024 * 1024, 1000);
    for (auto _ : state) {
        TQXRMemoryStream s(content);
        s.Compress();
        s.Uncompress();
        benchmark::DoNotOptimize(s.Size());
    }
    state.SetBytesProcessed(state.iterations() * content.size());
}
BENCHMARK(BM_CompressUncompress10MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
