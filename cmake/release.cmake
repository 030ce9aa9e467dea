# The release archive, cabatc-VERSION.zip: both DLLs, the README and the
# guides. The DLLs come from the win32 and win64 builds, so build those
# first; then `cmake --build build/native --target package`.
set(CABATC_WIN32_DLL ${PROJECT_SOURCE_DIR}/build/win32/cabatc32.dll
    CACHE FILEPATH "The 32-bit DLL that goes into the release archive")
set(CABATC_WIN64_DLL ${PROJECT_SOURCE_DIR}/build/win64/cabatc64.dll
    CACHE FILEPATH "The 64-bit DLL that goes into the release archive")

install(FILES ${CABATC_WIN32_DLL} ${CABATC_WIN64_DLL} ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION . COMPONENT release EXCLUDE_FROM_ALL)
install(FILES
    ${PROJECT_SOURCE_DIR}/docs/train-authors.md
    ${PROJECT_SOURCE_DIR}/docs/route-authors.md
    ${PROJECT_SOURCE_DIR}/docs/scenario.md
    ${PROJECT_SOURCE_DIR}/docs/demo-chart.png
    DESTINATION docs COMPONENT release EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME cabatc)
set(CPACK_PACKAGE_VENDOR cabatc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The DLLs are for Windows whatever builds the archive: no system in the name.
set(CPACK_PACKAGE_FILE_NAME cabatc-${PROJECT_VERSION})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)  # everything under cabatc-VERSION/
# Only the release component, under the plain name cabatc-VERSION.zip.
set(CPACK_COMPONENTS_ALL release)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_RELEASE_FILE_NAME cabatc-${PROJECT_VERSION})
include(CPack)
