# Writes to OUT, one a line, the files of the shared libraries that the
# libraries LIBRARIES (separated by "|") load, directly or through others, as
# the loader finds them; the loader itself left out (see tools/CMakeLists.txt).
#
#   cmake -DLIBRARIES=... -DOUT=... -P runtime_closure.cmake
string(REPLACE "|" ";" libraries "${LIBRARIES}")
file(GET_RUNTIME_DEPENDENCIES LIBRARIES ${libraries} RESOLVED_DEPENDENCIES_VAR closure
     POST_EXCLUDE_REGEXES "/ld-linux[^/]*$")
list(JOIN closure "\n" text)
file(WRITE "${OUT}" "${text}\n")
