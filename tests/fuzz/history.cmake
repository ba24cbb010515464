folio_add_fuzzer(NAME fuzz_history_load SOURCES history_load_fuzzer.cpp LIBS libfolio)
