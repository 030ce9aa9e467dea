# Requires cabatc-trace-compare to hold a trace under a layout to the
# layout's rules: it agrees with the built-in trace given the layout, and is
# refused with exit status 1 without it, with a value where the layout sets an
# output to none, or with "none" where the layout in force writes the output.
# A faulty settings file is unusable input, exit status 2.
# -DCOMPARE=program -DREFERENCE=trace -DMOVED=trace -DLAYOUT=settings
# -DFAULTY=settings -DWORK=directory
function(expect_status name expected pattern)
    execute_process(COMMAND ${COMPARE} ${REFERENCE} ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status STREQUAL expected OR NOT "${output}${errors}" MATCHES "${pattern}")
        message(FATAL_ERROR "${name}: expected status ${expected} and output matching "
            "'${pattern}', got status ${status}: ${output}${errors}")
    endif()
    message(STATUS "${name}: status ${status}: ${output}${errors}")
endfunction()

# MOVED with its first line that matches `from` changed by the replacement.
function(doctor name from to)
    file(STRINGS ${MOVED} lines)
    list(LENGTH lines count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        list(GET lines ${i} line)
        if(line MATCHES "${from}")
            string(REGEX REPLACE "${from}" "${to}" line "${line}")
            list(REMOVE_AT lines ${i})
            list(INSERT lines ${i} "${line}")
            list(JOIN lines "\n" text)
            file(WRITE ${WORK}/${name}.trace "${text}\n")
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "${name}: no line of ${MOVED} matches ${from}")
endfunction()

expect_status(agrees 0 "2 traces agree" ${MOVED} --layout ${LAYOUT})
# Without the layout its frames differ, and where the clock's seed picked the
# announcement set to none, that announcement goes missing: which of the two
# is reported first depends on the second the trace was made in.
expect_status(without-layout 1 "announcements \\{\\} played, but seeds|trace line [0-9]+ differs" ${MOVED})

# dark_0 (the first panel value) is none in the layout; dark_1 is written at 900.
doctor(value-for-none " panel none " " panel 0 ")
expect_status(value-for-none 1 "panel output dark_0 is none in the layout, but shows 0"
    ${WORK}/value-for-none.trace --layout ${LAYOUT})
doctor(none-for-value " panel none 0 " " panel none none ")
expect_status(none-for-value 1 "panel output dark_1 shows none, but the layout in force writes it"
    ${WORK}/none-for-value.trace --layout ${LAYOUT})

expect_status(faulty-layout 2 "faulty\\.ini:5: panel\\.wiper: " ${MOVED} --layout ${FAULTY})
