#include <string>
#include <vector>

#include "laserfold/driver.h"
#include "laserfold/streams.h"

int main(int argc, char** argv) {
    // Stopped with Ctrl+C, the run takes its temporary files and its partial PDF with it.
    laserfold::LF_InstallInterruptCleanup();
    std::vector<std::string> args(argv + 1, argv + argc);
    return laserfold::LaserfoldRun(args);
}
