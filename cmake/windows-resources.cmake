# The manifest and version information of each Windows program, from one template of each
# (packaging/windows/): the same product name, vendor and copyright line on all of them, and
# what each kind of program needs of the system.
#   fenwold_windows_program(TARGET DESCRIPTION KIND)
# KIND is "window" (common controls 6, per-monitor DPI awareness) or "console". Both kinds are
# long-path aware, run as the user who starts them, and declare Windows 10 and later.
set(FENWOLD_WINDOWS_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(FENWOLD_MANIFEST_ARCHITECTURE x86)
else()
  set(FENWOLD_MANIFEST_ARCHITECTURE amd64)
endif()

function(fenwold_windows_program target description kind)
  set(FENWOLD_FILE_DESCRIPTION "${description}")
  set(FENWOLD_INTERNAL_NAME "${target}")
  string(REPLACE "-" "." FENWOLD_MANIFEST_NAME "Fenwold.${target}")
  set(FENWOLD_MANIFEST_DEPENDENCIES "")
  set(FENWOLD_MANIFEST_DPI "")
  if(kind STREQUAL "window")
    set(FENWOLD_MANIFEST_DEPENDENCIES [=[  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>]=])
    set(FENWOLD_MANIFEST_DPI [=[      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>]=])
  elseif(NOT kind STREQUAL "console")
    message(FATAL_ERROR "fenwold_windows_program: KIND is window or console, not ${kind}")
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(FENWOLD_MANIFEST_FILE ${folder}/${target}.manifest)
  configure_file(${FENWOLD_WINDOWS_TEMPLATES}/program.manifest.in ${FENWOLD_MANIFEST_FILE} @ONLY)
  configure_file(${FENWOLD_WINDOWS_TEMPLATES}/program.rc.in ${folder}/${target}.rc @ONLY)
  set_source_files_properties(${folder}/${target}.rc PROPERTIES OBJECT_DEPENDS
                              ${FENWOLD_MANIFEST_FILE})
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()
