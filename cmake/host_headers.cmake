# Header-only libraries for the Windows cross builds, from the build
# machine's packages. Their CMake packages would put all of /usr/include
# (glibc's headers among them) before mingw-w64's, so only each library's
# own folder is linked into a folder of this build and used from there.
#
#   cabatc_host_headers(TARGET HEADER PACKAGE)
#
# makes the imported target TARGET (in the calling folder) whose include
# folder holds HEADER's folder ("CLI/CLI.hpp"); PACKAGE names the Debian
# package to install when it is missing.
function(cabatc_host_headers target header package)
    set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
    get_filename_component(folder ${header} DIRECTORY)
    find_path(CABATC_HOST_${folder}_DIR ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT CABATC_HOST_${folder}_DIR)
        message(FATAL_ERROR "${header} not found in /usr/include: install ${package}")
    endif()
    file(MAKE_DIRECTORY ${host_headers})
    if(NOT EXISTS ${host_headers}/${folder})
        file(CREATE_LINK ${CABATC_HOST_${folder}_DIR}/${folder} ${host_headers}/${folder} SYMBOLIC)
    endif()
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
endfunction()
