# Running the cross-built Windows programs here: every test and test discovery goes through a small
# wrapper that starts Wine with a prefix private to this build folder, so no run touches the
# user's own Wine setup. The "wine" test fixture ends that prefix's wineserver after the tests.
#
# A 64-bit build runs under /usr/lib/wine/wine64, named in full: once Wine's 32-bit half (wine32)
# is installed, a plain "wine" is its 32-bit loader, which cannot start a 64-bit prefix. A 32-bit
# build runs under that 32-bit loader, in a 32-bit prefix of its own (WINEARCH=win32).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(FENWOLD_WINEARCH win32)
  find_program(FENWOLD_WINE NAMES wine PATHS /usr/lib/wine /usr/lib32/wine /usr/lib/i386-linux-gnu/wine
               NO_DEFAULT_PATH)
  set(wine_package wine32:i386)
else()
  set(FENWOLD_WINEARCH win64)
  find_program(FENWOLD_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
  find_program(FENWOLD_WINE NAMES wine64 wine)
  set(wine_package wine64)
endif()
find_program(FENWOLD_WINESERVER NAMES wineserver64 wineserver32 wineserver
             PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(FENWOLD_WINESERVER NAMES wineserver64 wineserver)
if(NOT FENWOLD_WINE OR NOT FENWOLD_WINESERVER)
  message(WARNING "Wine (Debian package ${wine_package}) not found: the Windows tests cannot run here")
  return()
endif()

set(FENWOLD_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(WINE ${FENWOLD_WINE})
set(WINESERVER ${FENWOLD_WINESERVER})
set(WINEPREFIX ${FENWOLD_WINEPREFIX})
set(WINEARCH ${FENWOLD_WINEARCH})
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wineserver-stop.sh.in ${PROJECT_BINARY_DIR}/wineserver-stop
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                      WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
