# Doctors a good trace in several ways and requires cabatc-trace-compare to
# refuse each with exit status 1, naming the fault: an announcement that the
# recorded seed does not give, a panel value that differs from the reference,
# a trace cut short, an Elapse line a word short, channel lists other than the
# plug-in's. A trace that does not exist is unusable input, exit status 2.
# -DCOMPARE=program -DTRACE=path -DWORK=directory
file(STRINGS ${TRACE} lines)
list(LENGTH lines count)

function(expect_status name expected pattern)
    execute_process(COMMAND ${COMPARE} ${TRACE} ${ARGN}
        RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
    if(NOT status STREQUAL expected OR NOT errors MATCHES "${pattern}")
        message(FATAL_ERROR "${name}: expected status ${expected} and a refusal matching "
            "'${pattern}', got status ${status}: ${errors}")
    endif()
    message(STATUS "${name}: refused: ${errors}")
endfunction()

# The doctored trace is ARGN, line by line.
function(expect_refusal name pattern)
    set(doctored ${WORK}/${name}.trace)
    list(JOIN ARGN "\n" text)
    file(WRITE ${doctored} "${text}\n")
    expect_status(${name} 1 "${pattern}" ${doctored})
endfunction()

# Word positions in an Elapse line: 11 is panel index 0, 38 + k announcement k.
set(moved ${lines})
set(changed ${lines})
set(done_moved FALSE)
math(EXPR last "${count} - 1")
foreach(i RANGE 3 ${last})
    list(GET lines ${i} line)
    string(REPLACE " " ";" words "${line}")
    list(GET words 1 call)
    if(NOT call STREQUAL "Elapse")
        continue()
    endif()
    if(NOT done_moved)
        foreach(k RANGE 0 8)
            math(EXPR at "38 + ${k}")
            list(GET words ${at} value)
            if(value STREQUAL "1")
                math(EXPR other "38 + (${k} + 1) % 9")
                list(REMOVE_AT words ${at})
                list(INSERT words ${at} 2)
                list(REMOVE_AT words ${other})
                list(INSERT words ${other} 1)
                list(JOIN words " " line)
                list(REMOVE_AT moved ${i})
                list(INSERT moved ${i} "${line}")
                set(done_moved TRUE)
                break()
            endif()
        endforeach()
    endif()
    set(changed_at ${i})
endforeach()
if(NOT done_moved)
    message(FATAL_ERROR "${TRACE} plays no announcement")
endif()
expect_refusal(announcement-moved "announcements \\{2[0-9][0-9]\\} played, but seeds" ${moved})

list(GET lines ${changed_at} line)
string(REPLACE " " ";" words "${line}")
list(REMOVE_AT words 11)
list(INSERT words 11 7)
list(JOIN words " " line)
list(REMOVE_AT changed ${changed_at})
list(INSERT changed ${changed_at} "${line}")
expect_refusal(panel-changed "trace line [0-9]+ differs from" ${changed})

# The positions that the comparison reads hold only for a line of the layout
# and for the plug-in's own maps.
list(GET lines ${changed_at} line)
string(REGEX REPLACE " [^ ]+$" "" line "${line}")
set(shortened ${lines})
list(REMOVE_AT shortened ${changed_at})
list(INSERT shortened ${changed_at} "${line}")
expect_refusal(word-dropped "trace line [0-9]+: an Elapse line that is not" ${shortened})

list(GET lines 2 line)
string(REPLACE " 208" " 209" line "${line}")
set(remapped ${lines})
list(REMOVE_AT remapped 2)
list(INSERT remapped 2 "${line}")
expect_refusal(other-maps "not those of the plug-in's maps" ${remapped})

expect_status(missing-trace 2 "does not exist" ${WORK}/no-such.trace)

list(REMOVE_AT lines ${last})
expect_refusal(cut-short "incomplete" ${lines})
