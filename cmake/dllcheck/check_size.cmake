cmake_minimum_required(VERSION 3.25)
# Fails if the DLL is larger than LIMIT bytes.
#   -DDLL=<file> -DLIMIT=<bytes>
file(SIZE "${DLL}" size)
message(STATUS "${DLL}: ${size} bytes (limit ${LIMIT})")
if(size GREATER LIMIT)
    message(FATAL_ERROR "${DLL} is ${size} bytes, over its limit of ${LIMIT}")
endif()
