# Release archives with CPack: the plug-in libraries, a plain-text read-me,
# the contact sheet and the SHA-256 sums of the libraries.
#   cpack -G ZIP   in a MinGW build: KelvaroFX-<version>-windows-x64.zip
#   cpack -G TGZ   in a Linux build: KelvaroFX-<version>-linux-x86_64.tar.gz
# Only the libraries are installed by default; the rest belongs to the
# "release" component, which only the archives take.

if(WIN32)
  set(kv_platform windows-x64)
  set(kv_platform_text "Windows x64")
  set(kv_suffix .dll)
  set(CPACK_GENERATOR ZIP)
else()
  set(kv_platform linux-x86_64)
  set(kv_platform_text "Linux x86_64")
  set(kv_suffix .so)
  set(CPACK_GENERATOR TGZ)
endif()

# One line per built library, taken from README.md's table of plug-ins and
# in its order, so the read-me says what the README says.
file(STRINGS ${PROJECT_SOURCE_DIR}/README.md kv_readme_rows REGEX "^\\| `KelvaroFX_")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
get_property(kv_plugins GLOBAL PROPERTY KV_PLUGINS)
set(KV_PACKAGE_PLUGINS "")
set(kv_described "")
foreach(row ${kv_readme_rows})
  if(row MATCHES "^\\| `([A-Za-z0-9_]+)` \\| ([A-Z0-9]+) \\| ([a-z]+) \\| (.+) \\|$")
    if(CMAKE_MATCH_1 IN_LIST kv_plugins)
      string(APPEND KV_PACKAGE_PLUGINS "  ${CMAKE_MATCH_1}${kv_suffix} (${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}): ${CMAKE_MATCH_4}\n")
      list(APPEND kv_described ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
foreach(plugin ${kv_plugins})
  if(NOT plugin IN_LIST kv_described)
    message(FATAL_ERROR "README.md has no row for ${plugin} in its table of plug-ins")
  endif()
endforeach()
set(KV_PACKAGE_PLATFORM "${kv_platform_text}")
set(KV_PACKAGE_SUFFIX "${kv_suffix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/package-readme.txt.in ${CMAKE_BINARY_DIR}/package/README.txt @ONLY)

install(FILES ${CMAKE_BINARY_DIR}/package/README.txt ${PROJECT_SOURCE_DIR}/docs/contact-sheet.png
  DESTINATION . COMPONENT release EXCLUDE_FROM_ALL)
# The sums of the built libraries, which the install copies byte for byte.
set(kv_library_files "")
foreach(plugin ${kv_plugins})
  list(APPEND kv_library_files "$<TARGET_FILE:${plugin}>")
endforeach()
install(CODE "set(KV_LIBRARIES \"${kv_library_files}\")" COMPONENT release EXCLUDE_FROM_ALL)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/package-sums.cmake COMPONENT release EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME KelvaroFX)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME KelvaroFX-${PROJECT_VERSION}-${kv_platform})
set(CPACK_COMPONENTS_ALL plugins release)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
