// One source, four targets: the readers of what a server sends back, and the upload queue file.
#include "server/Answers.h"
#include "server/UploadStatus.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
#if defined(FUZZ_SERVER_ANSWER)
    const TServerAnswer answer = ReadServerAnswer(input);
    if (answer.success && !answer.wellFormed)
        std::abort();
    if (answer.remoteUser.size() > 50)
        std::abort();
#elif defined(FUZZ_PICKUP_ANSWER)
    const TPickupAnswer answer = ReadPickupAnswer(input);
    if (answer.kind != TPickupAnswer::TKind::Response && input.contains("SheafletResponse code=\""))
        std::abort();
    if (!answer.passPhraseLabel.endsWith(u':'))
        std::abort();
#elif defined(FUZZ_PRODUCT_CATALOG)
    if (const auto catalog = ReadProductCatalog(input)) {
        for (const TCatalogApplication& application : catalog->applications) {
            if (NormalisedVersion(application.version).size() < 15)
                std::abort();
            for (const TCatalogPatch& patch : application.patches)
                (void)NormalisedVersion(patch.clientVersion);
        }
    }
#elif defined(FUZZ_UPLOAD_QUEUE)
    InstallSilentPrompt();
    static QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("q.xml");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        out.write(input);
    }
    TQXRMemoryStream payload;
    TDocsetUploadStatus queue(dir.path() + '/', "q");
    if (queue.GetRequestPayload(payload) == usHasData && payload.Size() == 0)
        std::abort();
    // The same bytes offered as a failed request, then read back.
    queue.AppendRequest(input, QByteArray());
    queue.Save();
    TDocsetUploadStatus again(dir.path() + '/', "q");
    TQXRMemoryStream second;
    again.GetRequestPayload(second);
#endif
    return 0;
}
