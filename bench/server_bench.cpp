// Transfers over loopback HTTPS to a local docserver: a 50 MB package downloaded to a file and into
// memory, and POSTed as an attachment upload. Counters: throughput (bytes_per_second), the peak
// resident memory of the run (peak_MB) and how far it rose above the memory before it (rise_MB).
// A download to a file must rise by about the same for 10 MB as for 50 MB.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "DocServerProcess.h"
#include "docset/DocSet.h"
#include "server/DocSetRequests.h"
#include "server/ServerAddresses.h"
#include "server/WebCopy.h"

namespace {

constexpr qint64 kMB = 1024 * 1024;

struct TBenchServer {
    QTemporaryDir data;
    QTemporaryDir target;
    TDocServerProcess server;
    bool ok = false;

    TBenchServer() {
        QDir(data.path()).mkpath("packages");
        QFile config(data.filePath("docserver.json"));
        config.open(QIODevice::WriteOnly);
        config.write(R"({"accounts": [{"email": "bench@x.example", "password": "pw", "name": "Bench"}]})");
        config.close();
        for (int size : {10, 50}) {
            QFile package(data.filePath(QStringLiteral("packages/p%1.shf").arg(size)));
            package.open(QIODevice::WriteOnly);
            QByteArray chunk(int(kMB), '\0');
            for (int i = 0; i < size; ++i) {
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
                package.write(chunk);
            }
        }
        QString why;
        // The 50 MB upload is about 67 MB as Base64, beyond the server's default body limit.
        ok = server.Start(data.path(), {"--max-body", "128"}, why);
        if (!ok)
            std::fprintf(stderr, "docserver: %s\n", why.toLocal8Bit().constData());
    }
};

TBenchServer& Server() {
    static TBenchServer server;
    return server;
}

// VmHWM and VmRSS of this process in MB.
double StatusMB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return 0;
}

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Measure(benchmark::State& state, const std::function<qint64()>& transfer) {
    if (!Server().ok) {
        state.SkipWithError("docserver did not start");
        return;
    }
    qint64 bytes = 0;
    double peak = 0;
    double rise = 0;
    for (auto _ : state) {
        const double before = StatusMB("VmRSS:");
        ResetPeakMemory();
        const qint64 moved = transfer();
        if (moved <= 0) {
            state.SkipWithError("transfer failed");
            return;
        }
        bytes += moved;
        peak = std::max(peak, StatusMB("VmHWM:"));
        rise = std::max(rise, StatusMB("VmHWM:") - before);
    }
    state.SetBytesProcessed(bytes);
    state.counters["peak_MB"] = peak;
    state.counters["rise_MB"] = rise;
}

TQXRWebCopyItem& NewItem(TQXRWebCopy& copy, const QString& url, TQXRWebCopyProtocol protocol) {
    copy.ClearItems();
    copy.AddCaCertificateFile(Server().server.CaFile());
    TQXRWebCopyItem& item = copy.AddItem();
    item.FURL = url;
    item.FProtocol = protocol;
    return item;
}

void BM_DownloadToFile(benchmark::State& state) {
    const QString url = Server().server.BaseUrl() + QStringLiteral("/packages/p%1.shf").arg(state.range(0));
    Measure(state, [&] {
        TQXRWebCopy copy;
        TQXRWebCopyItem& item = NewItem(copy, url, wpHttp);
        item.FTargetDir = Server().target.path();
        item.FTargetFilename = "download.shf";
        copy.Execute();
        const qint64 size = QFile(Server().target.filePath("download.shf")).size();
        QFile::remove(Server().target.filePath("download.shf"));
        return item.Success() ? size : -1;
    });
}

void BM_DownloadToMemory(benchmark::State& state) {
    const QString url = Server().server.BaseUrl() + QStringLiteral("/packages/p%1.shf").arg(state.range(0));
    Measure(state, [&] {
        TQXRWebCopy copy;
        TQXRWebCopyItem& item = NewItem(copy, url, wpHttp);
        copy.Execute();
        return item.Success() ? item.FStream.Size() : -1;
    });
}

// An attachment upload request holding a package of the given size.
QByteArray UploadRequest(int megabytes) {
    TDocSet set;
    set.fworksheetNumber = "4711";
    set.fuseremail = "bench@x.example";
    set.fuserPassword = "pw";
    QFile package(Server().data.filePath(QStringLiteral("packages/p%1.shf").arg(megabytes)));
    package.open(QIODevice::ReadOnly);
    auto form = std::make_unique<TDocSetForm>("package.shf", "Package", 1, "B", "LTR", false, false, false, QString());
    form->fDataFormat = fmtAttachment;
    form->fIsDirty = true;
    form->addPage(std::make_unique<TDocSetPage>(1, "package.shf", false, QString(), QDateTime::currentDateTime(),
                                                package.readAll()));
    set.fForms.Add("package.shf", std::move(form));
    return GetAttachmentXMLRequest(set, "https://127.0.0.1/x.dtd");
}

void BM_Post(benchmark::State& state) {
    if (!Server().ok) {
        state.SkipWithError("docserver did not start");
        return;
    }
    const QByteArray request = UploadRequest(int(state.range(0)));
    const QString url = TServerAddresses::Defaults().WithBase(Server().server.BaseUrl()).requestHandler;
    Measure(state, [&] {
        TQXRWebCopy copy;
        TQXRWebCopyItem& item = NewItem(copy, url, wpHttpPostData);
        item.FStream.SetBytes(request);
        copy.Execute();
        return item.Success() && item.FStream.Bytes().contains("status=\"Success\"") ? qint64(request.size()) : -1;
    });
}

} // namespace

BENCHMARK(BM_DownloadToFile)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DownloadToMemory)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Post)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Server().server.Stop();
    return 0;
}
