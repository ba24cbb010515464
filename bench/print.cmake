folio_add_bench(NAME print_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_bench.cpp LIBS libfolio)
