# Fails when the program loads a library it must not: `cmake -DPROGRAM=<file>
# -DFORBIDDEN=<names separated by ;> -P no_widgets.cmake`. ldd lists every library the program
# loads, also those that the libraries it links pull in.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE loaded RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${code})")
endif()
# A list without Qt Core would mean ldd said nothing useful: the check would pass for nothing.
if(NOT loaded MATCHES "libQt6Core")
  message(FATAL_ERROR "ldd ${PROGRAM} names no Qt library:\n${loaded}")
endif()
set(found)
foreach(name IN LISTS FORBIDDEN)
  string(REGEX MATCHALL "[^\n]*${name}[^\n]*" lines "${loaded}")
  list(APPEND found ${lines})
endforeach()
if(found)
  list(JOIN found "\n" found)
  message(FATAL_ERROR "${PROGRAM} loads libraries of windows:\n${found}")
endif()
