// The whole converter over HP-GL/2, raster and macro input. The first byte picks the frame
// the rest is put in, so short inputs reach deep into each reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "laserfold/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string pcl = "\x1b"
                      "E";
    switch (data[0] % 4) {
    case 0: // HP-GL/2 section
        pcl += "\x1b%1BIN;SP1;" + body + "\x1b%1A";
        break;
    case 1: // raster graphic in the mode named by the next byte
        pcl += "\x1b*t300R\x1b*b" + std::to_string(size > 1 ? data[1] % 4 : 0) + "M\x1b*r1A" + body + "\x1b*rB";
        break;
    case 2: // macro body, executed, called and used as overlay
        pcl += "\x1b&f7Y\x1b&f0X" + body + "\x1b&f1X\x1b&f2X\x1b&f3X\x1b&f4X\f";
        break;
    default:
        pcl += body;
        break;
    }
    std::string pdf, log;
    laserfold::LfRunIO io;
    io.input = &pcl;
    io.output = &pdf;
    io.log = &log;
    laserfold::LaserfoldRun({"-S", "-CSPEED", "-DEBUG"}, io);
    return 0;
}
