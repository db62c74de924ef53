# Installation: a self-contained program folder (the programs, and the place for "List.txt",
# since the programs look beside themselves), launchers on PATH, a desktop entry and the icon.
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

set(CPACK_PACKAGE_NAME fenwold-config-editor)
set(CPACK_PACKAGE_VENDOR "Fenwold Config File Editor contributors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for the configuration entries of the Fenwold game archive")
set(CPACK_PACKAGE_CONTACT "maintainers@example.org")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
