// What a stretch of PCL leaves defined in the printer for the pages after it, standard library
// only: a page printed without the pages before it in its form gets these first.
#pragma once

#include <string>
#include <string_view>

namespace pcldefs {

// Keeps, in order, the commands that define things for later pages: soft fonts (font ID, header,
// character code and data, font control), macros (macro ID, each definition with its body as it
// came, macro control but execute and call), user-defined patterns (ID, data, control),
// symbol-set definitions (ID, data, control) and alphanumeric IDs. Each kept command is written
// as a sequence of its own, its value and data bytes as they came. Nothing that draws, moves or
// prints is kept: text, rules, raster, HP-GL/2, transparent data, form feeds, resets.
//   A macro that is executed or called in the stretch leaves what its body defines: that is
// kept in the place of the call (runs of macros read at most 1 MiB and four times the stretch
// again, so the result stays within that much more than the stretch). A printer reset deletes the temporary definitions: it is kept
// as the deletions it makes. A data block or macro definition cut off by the end of the stretch
// is dropped, so that it cannot take in the bytes written after it.
std::string Definitions(std::string_view pcl);

} // namespace pcldefs
