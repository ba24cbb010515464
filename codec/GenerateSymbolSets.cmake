# Turns data/symbol-sets.tsv ("set id<TAB>set name<TAB>0xCODE<TAB>U+XXXX" a line) into a C++ table:
# one entry per set with its 256 characters, 0 where the chart shows none, found by FUNCTION
# (FindSymbolSet unless given; a face's own coding, data/wingdings.tsv, has a lookup of its own).
# Run as: cmake -DIN=<tsv> -DOUT=<cpp> [-DFUNCTION=<name>] -P GenerateSymbolSets.cmake
cmake_policy(SET CMP0007 NEW) # a set with no name keeps its empty column
if(NOT FUNCTION)
  set(FUNCTION FindSymbolSet)
endif()
get_filename_component(source ${IN} NAME)
include(${CMAKE_CURRENT_LIST_DIR}/DataRows.cmake)
read_data_rows(${IN} rows)
set(ids "")
foreach(line IN LISTS rows)
  string(REPLACE "\t" ";" parts "${line}")
  list(GET parts 0 id)
  list(GET parts 1 name)
  list(GET parts 2 code)
  list(GET parts 3 uni)
  if(NOT id MATCHES "^([0-9]+)([A-Z])$")
    message(FATAL_ERROR "symbol set id '${id}' is not a number and a letter")
  endif()
  if(NOT DEFINED chars_${id})
    list(APPEND ids ${id})
    set(name_${id} "${name}")
    set(chars_${id} "")
    foreach(i RANGE 255)
      list(APPEND chars_${id} 0)
    endforeach()
  endif()
  math(EXPR index "${code}")
  string(REPLACE "U+" "0x" value "${uni}")
  list(REMOVE_AT chars_${id} ${index})
  list(INSERT chars_${id} ${index} ${value})
endforeach()
set(body "")
foreach(id IN LISTS ids)
  string(REGEX MATCH "^[0-9]+" number "${id}")
  string(REGEX MATCH "[A-Z]$" letter "${id}")
  list(JOIN chars_${id} ", " values)
  string(REPLACE "\"" "\\\"" name "${name_${id}}")
  string(APPEND body "    {${number} * 32 + '${letter}' - 64, \"${id}\", \"${name}\", {${values}}},\n")
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from data/${source}; do not edit.
#include \"codec/SymbolSets.h\"

namespace {
const SymbolSetChart kCharts[] = {
${body}};
} // namespace

const SymbolSetChart* ${FUNCTION}(int set)
{
    for (const SymbolSetChart& c : kCharts)
        if (c.set == set)
            return &c;
    return nullptr;
}
")
configure_file(${OUT}.tmp ${OUT} COPYONLY)
