# Whole in-process conversions of arbitrary bytes, and of arbitrary command-line switches.
folio_add_fuzzer(NAME laserfold_pcl_fuzzer SOURCES laserfold_pcl_fuzzer.cpp LIBS laserfold_core)
folio_add_fuzzer(NAME laserfold_args_fuzzer SOURCES laserfold_args_fuzzer.cpp LIBS laserfold_core)
