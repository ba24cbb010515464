# One static library per source folder. Each library sees only its own folder and the folders
# it links, through an include root of its own that holds just a link to that folder; so
# `#include "server/..."` in docset/ does not compile, and a layer cannot reach up by accident.
#
#   folio_folder_library(DIR <folder> [TARGET <name>] USES <folder libraries...>)
#
# USES are linked PRIVATE: a folder that includes another folder's header names it itself.
function(folio_include_root target dir)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${dir})
  if(NOT EXISTS ${root}/${dir})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

function(folio_folder_library)
  cmake_parse_arguments(L "" "DIR;TARGET" "USES" ${ARGN})
  if(NOT L_TARGET)
    set(L_TARGET folio_${L_DIR})
  endif()
  add_library(${L_TARGET} STATIC)
  folio_include_root(${L_TARGET} ${L_DIR})
  if(L_USES)
    target_link_libraries(${L_TARGET} PRIVATE ${L_USES})
  endif()
  target_link_libraries(${L_TARGET} PRIVATE folio_thirdparty)
endfunction()
