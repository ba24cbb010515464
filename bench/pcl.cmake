folio_add_bench(NAME bench_pcl SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_pcl.cpp LIBS libfolio)
