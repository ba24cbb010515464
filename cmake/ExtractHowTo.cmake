# Cuts the user's part out of the README for the program's Help menu, so that the README stays
# the one text: from the heading "## Using Folioview" up to the next heading of that level.
#   cmake -DREADME=README.md -DOUT=HowTo.md -P ExtractHowTo.cmake
file(READ "${README}" text)
string(FIND "${text}" "\n## Using Folioview\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no \"## Using Folioview\" part")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${text}" ${start} -1 part)
string(FIND "${part}" "\n## " next)
if(NOT next EQUAL -1)
  string(SUBSTRING "${part}" 0 ${next} part)
endif()
file(WRITE "${OUT}.new" "${part}\n")
# Written only when it changed, so that the resources are not rebuilt for nothing.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
