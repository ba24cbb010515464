// What a stretch of arbitrary bytes defines for later pages: kept definitions define the same
// again (keeping them twice changes nothing), and the result stays within its bound however
// often the stretch runs its macros.
#include "codec/PclDefinitions.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string kept = pcldefs::Definitions(in);
    // A command stands alone in at most four times its bytes, a reset as its deletions in 12.5
    // times; macro runs read at most 1 MiB and four times the stretch again.
    const std::size_t allowance = (std::size_t(1) << 20) + 4 * size;
    if (kept.size() > 13 * (size + allowance))
        std::abort();
    if (pcldefs::Definitions(kept) != kept)
        std::abort();
    return 0;
}
