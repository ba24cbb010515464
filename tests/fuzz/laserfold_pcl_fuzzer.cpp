// Converts arbitrary bytes as a PCL stream; the PDF and the log stay in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "laserfold/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string pdf, log;
    laserfold::LfRunIO io;
    io.input = &input;
    io.output = &pdf;
    io.log = &log;
    io.clock = [] { return std::tm{}; };
    // The first byte picks a few switches so compression, encryption and the debug log
    // paths are all reached.
    std::vector<std::string> args = {"-S"};
    unsigned char pick = size ? data[0] : 0;
    if (pick & 1)
        args.push_back("-CNONE");
    if (pick & 2)
        args.push_back("-DEBUG");
    if (pick & 4)
        args.push_back("-EU:fuzz");
    if (pick & 8)
        args.push_back("-R:1");
    if (pick & 16)
        args.push_back("-RA");
    if (pick & 32)
        args.push_back("-NOPRE");
    int rc = laserfold::LaserfoldRun(args, io);
    if (rc != 0 || pdf.compare(0, 8, "%PDF-1.2") != 0)
        __builtin_trap();
    return 0;
}
