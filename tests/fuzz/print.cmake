folio_add_fuzzer(NAME print_job_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_job_fuzz.cpp LIBS libfolio)
