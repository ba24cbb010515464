folio_add_fuzzer(NAME fuzz_pcl SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_pcl.cpp LIBS libfolio)
