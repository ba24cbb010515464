folio_add_bench(NAME bench_history SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_history.cpp LIBS libfolio)
