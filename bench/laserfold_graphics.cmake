# Raster streams of the sample corpus through the whole converter, and the row decoders alone.
# Peak memory of the command-line converter: bench/laserfold_graphics_rss.sh <build dir>.
folio_add_bench(NAME laserfold_graphics_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/laserfold_graphics_bench.cpp
  LIBS laserfold_core)
