// One source, four targets: each byte-stream helper that reads outside bytes.
#include "platform/MemoryStream.h"
#include "platform/Errors.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    TQXRMemoryStream s(input);
    try {
#if defined(FUZZ_BASE64_DECODE)
        s.Base64DecodeData();
        // Whatever decodes must encode to text of the same length class.
        s.Base64EncodeData();
        if (s.Size() % 4 != 0)
            std::abort();
#elif defined(FUZZ_UNCOMPRESS)
        s.Uncompress();
#elif defined(FUZZ_UNZIP)
        QString name, comment;
        QDateTime date;
        s.Unzip(name, comment, date);
#elif defined(FUZZ_REMOVE_PCL_MACRO)
        const int id = size > 0 ? data[0] % 16 : 0;
        const QByteArray macro = s.RemovePCLMacro(id);
        if (macro.size() + s.Size() != input.size())
            std::abort(); // bytes lost or invented
#endif
    } catch (const EFolioError&) {
    }
    return 0;
}
