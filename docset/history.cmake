# Change history of packages and the page stamps printed with them.
target_sources(libfolio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Code128.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DocSetTrack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormCrc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/History.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Stamps.cpp
)
