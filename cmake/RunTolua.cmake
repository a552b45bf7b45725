# Runs the tolua++ generator for one package and fails when it reports an
# error: the tool exits 0 after "tolua internal error" (a parse error in the
# package, a hook file that does not load), which would otherwise leave a
# partial file or wrappers built without our hooks.
# -DTOLUA=<tool> -DNAME=<package> -DOUT=<file.cpp> -DPKG=<file.pkg> [-DHOOKS=<file.lua>]
set(args)
if(HOOKS)
  list(APPEND args -L ${HOOKS})
endif()
list(APPEND args -n ${NAME} -o ${OUT} ${PKG})
execute_process(COMMAND ${TOLUA} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR "${out}${err}" MATCHES "tolua internal error|tolua: ")
  file(REMOVE ${OUT})
  message(FATAL_ERROR "tolua++ failed on ${PKG}:\n${out}${err}")
endif()
