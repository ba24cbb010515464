folio_add_bench(NAME docset_bench SOURCES docset_bench.cpp LIBS libfolio)
