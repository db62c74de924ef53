# Installation and packages. On Windows: a ZIP of the program folder (the programs, a README and
# the licence). Elsewhere: a self-contained program folder (the programs, and the first place they
# look for "List.txt"), launchers on PATH, manual pages, the licence, a desktop entry and the
# icon.
set(CPACK_PACKAGE_NAME fenwold-config-editor)
set(CPACK_PACKAGE_VENDOR "${FENWOLD_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for the configuration entries of the Fenwold game archive")
# The project has no mail address of its own. Debian asks for a maintainer with one, so the .deb
# names the authors at an address in the reserved top-level domain ".invalid" (RFC 2606), which
# says plainly that no mail reaches it; packaging/changelog signs with the same.
set(FENWOLD_MAINTAINER
    "${FENWOLD_VENDOR} <maintainers@fenwold-config-editor.invalid>")
set(CPACK_PACKAGE_CONTACT "${FENWOLD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FENWOLD_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(WIN32)
  install(TARGETS fenwold-cfg RUNTIME DESTINATION .)
  if(FENWOLD_BUILD_GUI AND TARGET fenwold-config-editor)
    install(TARGETS fenwold-config-editor RUNTIME DESTINATION .)
  endif()
  # The 64-bit and the 32-bit build, each a ZIP of its own.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(FENWOLD_WINDOWS_ARCHITECTURE x86)
    set(BITS 32)
  else()
    set(FENWOLD_WINDOWS_ARCHITECTURE x64)
    set(BITS 64)
  endif()
  set(VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-Windows.txt
                 ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt DESTINATION .)
  # The licence, once the repository has one.
  foreach(licence LICENSE LICENSE.txt LICENSE.md COPYING)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${licence})
      configure_file(${PROJECT_SOURCE_DIR}/${licence} ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt
                     COPYONLY)
      install(FILES ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt DESTINATION .)
      break()
    endif()
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_FILE_NAME
      "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-${FENWOLD_WINDOWS_ARCHITECTURE}")
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

set(FENWOLD_PROGRAM_DIR "${CMAKE_INSTALL_LIBDIR}/fenwold-config-editor")
file(RELATIVE_PATH relative_program_dir "/${CMAKE_INSTALL_BINDIR}" "/${FENWOLD_PROGRAM_DIR}")

set(programs fenwold-cfg)
if(FENWOLD_BUILD_GUI)
  list(APPEND programs fenwold-config-editor)
endif()
foreach(program IN LISTS programs)
  install(TARGETS ${program} RUNTIME DESTINATION ${FENWOLD_PROGRAM_DIR})
  set(PROGRAM ${program})
  set(RELATIVE_PROGRAM_DIR ${relative_program_dir})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/launcher.sh.in
                 ${PROJECT_BINARY_DIR}/launchers/${program} @ONLY)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/launchers/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-List.txt DESTINATION ${FENWOLD_PROGRAM_DIR})
# The licence, where Debian keeps a package's copyright file; the README beside it, where the
# About box says it is; the changelog, as Debian keeps a native package's.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/fenwold-config-editor)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc_dir} RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${doc_dir})

# Manual pages, written at build time from the texts that --help prints (tools/manpage.cpp).
if(UNIX AND NOT CMAKE_CROSSCOMPILING)
  add_executable(manpage tools/manpage.cpp src/app/editor_help.cpp)
  target_link_libraries(manpage PRIVATE fenwold_cli)
  target_compile_definitions(manpage PRIVATE FENWOLD_VERSION="${PROJECT_VERSION}")
  set(man_dir ${PROJECT_BINARY_DIR}/man)
  set(man_pages ${man_dir}/fenwold-cfg.1)
  set(manpage_args ${man_dir})
  if(FENWOLD_BUILD_GUI)
    list(APPEND man_pages ${man_dir}/fenwold-config-editor.1)
    list(APPEND manpage_args editor)
  endif()
  add_custom_command(OUTPUT ${man_pages}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND manpage ${manpage_args}
    DEPENDS manpage VERBATIM)
  # Compressed without a name or time stamp, so that the same text gives the same file.
  find_program(GZIP_PROGRAM gzip)
  set(installed_pages ${man_pages})
  if(GZIP_PROGRAM)
    set(installed_pages)
    foreach(page IN LISTS man_pages)
      add_custom_command(OUTPUT ${page}.gz
        COMMAND ${GZIP_PROGRAM} -9nkf ${page}
        DEPENDS ${page} VERBATIM)
      list(APPEND installed_pages ${page}.gz)
    endforeach()
  endif()
  add_custom_target(manpages ALL DEPENDS ${man_pages} ${installed_pages})
  install(FILES ${installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The changelog, compressed as the manual pages are.
find_program(GZIP_PROGRAM gzip)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
if(GZIP_PROGRAM)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog}
    COMMAND ${GZIP_PROGRAM} -9nf ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${doc_dir})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/changelog DESTINATION ${doc_dir})
endif()

if(FENWOLD_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(icon_render tools/icon_render.cpp)
  target_link_libraries(icon_render PRIVATE Qt6::Gui)
  set(icon_files)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/fenwold-config-editor.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:icon_render> ${size} ${png}
      DEPENDS icon_render VERBATIM)
    list(APPEND icon_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(icons ALL DEPENDS ${icon_files})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/fenwold-config-editor.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

set(CPACK_GENERATOR TGZ DEB)
# The packaged programs without their debugging symbols; the packages land in the build folder,
# wherever cpack is started.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A tool for a game's files, not a game: Debian's "games" section is for what /usr/games holds.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The long description, below the summary that CPack puts first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Fenwold keeps its plain-text configuration entries (graphics, sound,
controls and more) at fixed byte positions inside its archive fenwold_pc.gob.
This editor lets you pick an entry by name, edit its text and write it back
in place, byte for byte, and carry a fixed set of the archive's byte ranges to
another installation as a 220349-byte patch file (.cfg).

The command-line tool fenwold-cfg does the same for scripts and for machines
without a desktop, and shows what a patch would change before it is imported.
Every write is journaled first: an interrupted one is rolled back, and the
recent writes can be taken back.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
