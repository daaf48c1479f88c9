# kv_add_plugin(<Name> KIND <effects|sources|mixers> SOURCES ... GLSL <symbol> <file> ...)
# builds KelvaroFX_<Name>: one shared library, no "lib" prefix, exporting only
# plugMain and SetLogCallback. Every GLSL file is the body of one fragment
# program, compiled behind the kind's prelude.
set_property(GLOBAL PROPERTY KV_PLUGINS "")
# One entry per shipped fragment program: "<Name>|<kind>|<body file>".
set_property(GLOBAL PROPERTY KV_PROGRAMS "")

function(kv_add_plugin name)
  cmake_parse_arguments(P "TEST_ONLY" "KIND;OUTPUT_NAME" "SOURCES;GLSL" ${ARGN})
  set(target KelvaroFX_${name})
  if(P_OUTPUT_NAME)
    set(target ${P_OUTPUT_NAME})
  endif()
  set(embedded "")
  list(LENGTH P_GLSL n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET P_GLSL ${i} symbol)
      list(GET P_GLSL ${j} file)
      kv_embed_glsl(out ${symbol} ${file})
      list(APPEND embedded ${out})
      if(NOT P_TEST_ONLY)
        get_filename_component(body "${file}" ABSOLUTE)
        set_property(GLOBAL APPEND PROPERTY KV_PROGRAMS "${name}|${P_KIND}|${body}")
      endif()
    endforeach()
  endif()
  add_library(${target} SHARED ${P_SOURCES} ${embedded})
  set_target_properties(${target} PROPERTIES PREFIX "")
  if(P_KIND)
    target_link_libraries(${target} PRIVATE kelvaro_${P_KIND})
  endif()
  target_link_libraries(${target} PRIVATE kelvaro_framework kelvaro_ffgl kv_glew kelvaro_warnings)
  # Release libraries ship without symbols or debug information.
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-s>)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    # Hidden visibility does not cover GLEW or the standard library's
    # template instances; the version script keeps all but the two inside.
    target_link_options(${target} PRIVATE -Wl,--no-undefined
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map)
  endif()
  if(NOT P_TEST_ONLY)
    # Deliverables side by side, as a host's plug-in folder holds them.
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
    set_property(GLOBAL APPEND PROPERTY KV_PLUGINS ${target})
    # The library alone goes to <prefix>/plugins; MinGW's import library is
    # of no use to a host and stays out of every install.
    install(TARGETS ${target}
      RUNTIME DESTINATION plugins COMPONENT plugins
      LIBRARY DESTINATION plugins COMPONENT plugins
      ARCHIVE DESTINATION lib COMPONENT import-libraries EXCLUDE_FROM_ALL)
  endif()
endfunction()

# Writes the list of deliverable libraries, one file path per line, for the
# render job, the tests and the benchmarks.
function(kv_write_plugin_list)
  get_property(plugins GLOBAL PROPERTY KV_PLUGINS)
  set(lines "")
  foreach(p ${plugins})
    string(APPEND lines "$<TARGET_FILE:${p}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/plugins.txt CONTENT "${lines}")
endfunction()
