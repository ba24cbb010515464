# The settings store, its accessors and the permission questions, with the platform pieces
# they stand on.
target_sources(libfolio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Permissions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp
  ${CMAKE_SOURCE_DIR}/platform/DatabaseLibrary.cpp
  ${CMAKE_SOURCE_DIR}/platform/FileAssociations.cpp
  ${CMAKE_SOURCE_DIR}/platform/SettingsFiles.cpp
)
target_link_libraries(libfolio PUBLIC ${CMAKE_DL_LIBS})
