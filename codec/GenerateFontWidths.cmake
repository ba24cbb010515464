# Turns data/laserfold-font-widths.tsv into a C++ table: one entry per line,
# "family/style/weight<TAB>256 widths"; and data/laserfold-sign-widths.tsv into one sorted list a
# face: "family/style/weight<TAB>code:width ..." (code in hex).
# Run as: cmake -DIN=<tsv> -DSIGNS=<tsv> -DOUT=<cpp> -P GenerateFontWidths.cmake
include(${CMAKE_CURRENT_LIST_DIR}/DataRows.cmake)
read_data_rows(${IN} rows)
set(body "")
foreach(line IN LISTS rows)
  string(REPLACE "\t" ";" parts "${line}")
  list(GET parts 0 key)
  list(GET parts 1 widths)
  string(STRIP "${widths}" widths)
  string(REGEX REPLACE " +" ", " widths "${widths}")
  string(APPEND body "    {\"${key}\", {${widths}}},\n")
endforeach()
set(signLists "")
set(signFaces "")
set(index 0)
read_data_rows(${SIGNS} rows)
foreach(line IN LISTS rows)
  string(REPLACE "\t" ";" parts "${line}")
  list(GET parts 0 key)
  list(GET parts 1 pairs)
  string(STRIP "${pairs}" pairs)
  string(REGEX REPLACE "([0-9A-Fa-f]+):([0-9]+)" "{0x\\1, \\2}," pairs "${pairs}")
  string(APPEND signLists "const TSignWidth kSigns${index}[] = {${pairs}};\n")
  string(APPEND signFaces "    {\"${key}\", kSigns${index}, std::size(kSigns${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from data/laserfold-font-widths.tsv; do not edit.
#include \"codec/FontWidths.h\"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {
struct Table {
    const char* key; // \"family/style/weight\"
    int widths[256];
};
const Table kTables[] = {
${body}};
${signLists}
struct SignFace {
    const char* key;
    const TSignWidth* signs;
    std::size_t count;
};
const SignFace kSignFaces[] = {
${signFaces}};
} // namespace

int TSignWidths::Find(char32_t c) const
{
    const TSignWidth* end = signs + count;
    const TSignWidth* at = std::lower_bound(signs, end, c, [](const TSignWidth& s, char32_t v) { return s.c < v; });
    return at != end && at->c == c ? at->width : 0;
}

TSignWidths PrinterSignWidths(const char* family, int style, int weight)
{
    char key[64];
    std::snprintf(key, sizeof key, \"%s/%i/%i\", family, style, weight);
    for (const SignFace& f : kSignFaces)
        if (std::strcmp(f.key, key) == 0)
            return {f.signs, f.count};
    return {};
}

const int* PrinterFontWidths(const char* family, int style, int weight)
{
    char key[64];
    std::snprintf(key, sizeof key, \"%s/%i/%i\", family, style, weight);
    for (const Table& t : kTables)
        if (std::strcmp(t.key, key) == 0)
            return t.widths;
    return nullptr;
}
")
configure_file(${OUT}.tmp ${OUT} COPYONLY)
