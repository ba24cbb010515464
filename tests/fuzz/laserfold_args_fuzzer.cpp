// Arbitrary command-line switches, one per line, over a small fixed PCL stream. Arguments
// that would name files (file names, -@, -LOAD, -LOG) are left out: the fuzzer must not
// read or write the machine's files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "laserfold/driver.h"

namespace {

bool TouchesFiles(const std::string& a) {
    if (a.empty() || (a[0] != '-' && a[0] != '/'))
        return true;
    std::string upper;
    for (char c : a.substr(1))
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return upper.rfind("@", 0) == 0 || upper.rfind("LOAD", 0) == 0 || upper == "LOG";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            // "/" also introduces switches, but one that names none is a path: use "-" only.
            if (!current.empty() && current[0] == '/')
                current[0] = '-';
            if (!TouchesFiles(current))
                args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back("-S");
    static const std::string input = "\x1b"
                                     "E\x1b(s1p12v4148THello \x1b(s3B(bold)\r\n\x1b*c300a40b25g2P\x1b&dDunder\x1b&d@\f"
                                     "\x1b&l1OLandscape\x1b*c5D\x1b)s64W" +
                                     std::string(64, '\0') + "x";
    std::string pdf, log;
    laserfold::LfRunIO io;
    io.input = &input;
    io.output = &pdf;
    io.log = &log;
    io.clock = [] { return std::tm{}; };
    int rc = laserfold::LaserfoldRun(args, io);
    if (rc != 0 || pdf.compare(0, 8, "%PDF-1.2") != 0)
        __builtin_trap();
    return 0;
}
