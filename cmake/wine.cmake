# Running the cross-built Windows programs here: every test and test discovery goes through a small
# wrapper that starts Wine with a prefix private to this build folder, so no run touches the
# user's own Wine setup. The "wine" test fixture ends that prefix's wineserver after the tests.
find_program(FENWOLD_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(FENWOLD_WINE NAMES wine64 wine)
find_program(FENWOLD_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/lib64/wine
             NO_DEFAULT_PATH)
find_program(FENWOLD_WINESERVER NAMES wineserver64 wineserver)
if(NOT FENWOLD_WINE OR NOT FENWOLD_WINESERVER)
  message(WARNING "Wine (Debian package wine64) not found: the Windows tests cannot run here")
  return()
endif()

set(FENWOLD_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(WINE ${FENWOLD_WINE})
set(WINESERVER ${FENWOLD_WINESERVER})
set(WINEPREFIX ${FENWOLD_WINEPREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wineserver-stop.sh.in ${PROJECT_BINARY_DIR}/wineserver-stop
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                      WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
