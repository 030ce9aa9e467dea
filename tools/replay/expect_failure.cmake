# Runs a replay that must fail: passes when it exits with STATUS, prints a line
# matching MESSAGE on stderr, and leaves neither TRACE nor a partial trace
# (TRACE.partial*).
# -DHOST=program -DLIBRARY=path -DLOG=path -DTRACE=path -DSTATUS=n -DMESSAGE=regex
# [-DWINE=wine] [-DSETTINGS=path: run with --settings path]
# [-DOPTIONS="more options", separated by spaces]
file(GLOB leftovers ${TRACE}.partial*)
file(REMOVE ${TRACE} ${leftovers})
set(options)
if(DEFINED SETTINGS)
    set(options --settings ${SETTINGS})
endif()
if(DEFINED OPTIONS)
    separate_arguments(more UNIX_COMMAND "${OPTIONS}")
    list(APPEND options ${more})
endif()
execute_process(COMMAND ${WINE} ${HOST} ${LIBRARY} ${LOG} --out ${TRACE} ${options}
    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
message(STATUS "exit status ${status}, stderr: ${errors}")
if(NOT status STREQUAL STATUS)
    message(FATAL_ERROR "expected exit status ${STATUS}, got ${status}")
endif()
if(NOT errors MATCHES "${MESSAGE}")
    message(FATAL_ERROR "stderr does not match: ${MESSAGE}")
endif()
file(GLOB leftovers ${TRACE}.partial*)
if(EXISTS ${TRACE} OR leftovers)
    message(FATAL_ERROR "a trace was left behind: ${TRACE} ${leftovers}")
endif()
