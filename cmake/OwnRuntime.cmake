# Fails when PROGRAM, linked with its own copy of the C++ run-time library, still needs the shared one at its start.
#
#   cmake -DPROGRAM=<file> -DOBJDUMP=<objdump> -P OwnRuntime.cmake

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
if(headers MATCHES "NEEDED[ \t]+(libstdc\\+\\+[^ \t\n]*)")
    message(FATAL_ERROR "${PROGRAM} has the C++ run-time library built in, yet needs ${CMAKE_MATCH_1} through one "
                        "of the libraries it links: open that one on first use (vx_lazy_library).")
endif()
