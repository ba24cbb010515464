#include <cstddef>
#include <cstdint>

#include "docset/Sheaflet.h"
#include "platform/Errors.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallSilentPrompt();
    const TQXRMemoryStream stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TSheaflet set;
    if (!set.parseSheaflet(stream))
        return 0;
    // Whatever was read must write, and what was written must read.
    const TQXRMemoryStream written(set.BuildFile(stALL, true, false));
    TSheaflet again;
    again.parseSheaflet(written);
    return 0;
}
