# Laserfold conversion speed: the shared corpus and a generated text stream, in-process.
# bench/laserfold_bench.sh times the command itself on a 100 MB stream (throughput, peak RSS).
folio_add_bench(NAME laserfold_bench SOURCES laserfold_bench.cpp LIBS laserfold_core)
if(TARGET laserfold_bench)
  set_target_properties(laserfold_bench PROPERTIES AUTOMOC OFF)
endif()
