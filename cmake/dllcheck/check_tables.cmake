cmake_minimum_required(VERSION 3.25)
# Reads a DLL's export and import tables with objdump -p and fails unless it
# exports exactly the plug-in interface's sixteen names and imports only
# KERNEL32.dll and msvcrt.dll.
set(expected_exports
    Dispose DoorClose DoorOpen Elapse GetPluginVersion HornBlow Initialize KeyDown
    KeyUp Load SetBeaconData SetBrake SetPower SetReverser SetSignal SetVehicleSpec)
set(allowed_imports KERNEL32.dll msvcrt.dll)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

# The name table follows "[Ordinal/Name Pointer] Table", one "\t[   0] Name" row each.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${DLL} has no export name table")
endif()
string(SUBSTRING "${dump}" ${at} -1 names)
string(REGEX MATCH "Table\n(\t\\[ *[0-9]+\\] [^\n]+\n)+" names "${names}")
# Strip the "[   0] " prefixes first: CMake lists treat square brackets specially.
string(REGEX REPLACE "\t\\[ *[0-9]+\\] " "" names "${names}")
string(REGEX MATCHALL "[^\n]+" exports "${names}")
list(REMOVE_AT exports 0)  # the heading line
list(SORT exports)
string(REGEX MATCHALL "DLL Name: [^\n]+" import_rows "${dump}")
set(imports "")
foreach(row IN LISTS import_rows)
    string(REGEX REPLACE "DLL Name: " "" name "${row}")
    list(APPEND imports "${name}")
endforeach()

message(STATUS "exports: ${exports}")
message(STATUS "imports: ${imports}")
if(NOT exports STREQUAL expected_exports)
    message(FATAL_ERROR "exports differ from the sixteen entry points:\n  got      ${exports}\n  expected ${expected_exports}")
endif()
foreach(name IN LISTS imports)
    if(NOT name IN_LIST allowed_imports)
        message(FATAL_ERROR "imports a DLL that is not a system DLL: ${name}")
    endif()
endforeach()
