cmake_minimum_required(VERSION 3.25)
# Fails unless the DLL carries a version resource with the project version.
# Its strings are UTF-16 in the file; only word-like ones are kept, since
# stray bytes could hold the brackets that CMake lists cannot take.
file(STRINGS ${DLL} strings ENCODING UTF-16LE REGEX "^[A-Za-z0-9_. ()-]+$")
foreach(expected FileVersion ProductVersion ${VERSION} ${NAME}.dll)
    if(NOT expected IN_LIST strings)
        message(FATAL_ERROR "${DLL}: no '${expected}' in its version resource")
    endif()
endforeach()
message(STATUS "${DLL}: version resource ${VERSION}")
