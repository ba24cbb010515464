# The rows of one of data/'s tables: every line but the comments (#) and blank ones, as a list
# whose items keep their tabs. Included by the generators, which run as scripts.
function(read_data_rows path out)
  file(STRINGS ${path} lines ENCODING UTF-8)
  list(FILTER lines EXCLUDE REGEX "^(#|$)")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
