# Raster row decoders on their own, and HP-GL/2, raster and macros inside the whole converter.
folio_add_fuzzer(NAME laserfold_raster_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/laserfold_raster_fuzz.cpp
  LIBS laserfold_core)
folio_add_fuzzer(NAME laserfold_graphics_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/laserfold_graphics_fuzz.cpp
  LIBS laserfold_core)
