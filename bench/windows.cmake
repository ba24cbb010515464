if(FOLIO_GUI)
  folio_add_bench(NAME windows_bench SOURCES windows_bench.cpp LIBS foliowindows)
endif()
