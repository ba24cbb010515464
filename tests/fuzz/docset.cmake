# The two package readers, each followed by its writer on whatever was read.
folio_add_fuzzer(NAME docset_quirebook_fuzzer SOURCES docset_quirebook_fuzz.cpp LIBS libfolio)
folio_add_fuzzer(NAME docset_sheaflet_fuzzer SOURCES docset_sheaflet_fuzz.cpp LIBS libfolio)
