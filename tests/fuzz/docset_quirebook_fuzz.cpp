#include <cstddef>
#include <cstdint>

#include "docset/Quirebook.h"
#include "platform/Errors.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPrompt();
    TQXRMemoryStream stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TQuirebook set;
    try {
        set.LoadFromStream(stream);
    } catch (const EFolioError&) {
        return 0;
    }
    set.ProcessFormList();
    // Whatever was read must write, and what was written must read.
    try {
        TQXRMemoryStream written(set.BuildFile(stALL, true));
        TQuirebook again;
        again.LoadFromStream(written);
        again.ProcessFormList();
    } catch (const EFolioError&) {
        // damaged attachment data that zip refuses, or inflated data beyond the limit
    }
    return 0;
}
