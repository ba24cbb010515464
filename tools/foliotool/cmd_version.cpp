#include "tools/foliotool/Command.h"

#include <cstdio>

FOLIOTOOL_COMMAND(version, "version", "version                 print the program version", [](const QStringList&) {
    std::printf("foliotool %s\n", FOLIO_VERSION);
    return 0;
})
