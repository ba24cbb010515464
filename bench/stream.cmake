folio_add_bench(NAME bench_stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_stream.cpp LIBS libfolio)
