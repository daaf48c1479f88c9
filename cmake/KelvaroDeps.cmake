# GLEW, linked statically into every plug-in so that nothing of it is shared
# between libraries or exported.
if(WIN32)
  find_package(OpenGL REQUIRED)
  if(NOT KV_GLEW_ROOT)
    message(FATAL_ERROR "KV_GLEW_ROOT must point at a static GLEW build for Windows")
  endif()
  add_library(kv_glew STATIC IMPORTED GLOBAL)
  set_target_properties(kv_glew PROPERTIES
    IMPORTED_LOCATION "${KV_GLEW_ROOT}/lib/libglew32.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KV_GLEW_ROOT}/include"
    INTERFACE_COMPILE_DEFINITIONS "GLEW_STATIC;GLEW_NO_GLU")
  target_link_libraries(kv_glew INTERFACE opengl32 gdi32)
else()
  # GLEW resolves entry points through GLX.
  find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
  find_library(KV_GLEW_STATIC NAMES libGLEW.a REQUIRED)
  find_path(KV_GLEW_INCLUDE GL/glew.h REQUIRED)
  add_library(kv_glew STATIC IMPORTED GLOBAL)
  set_target_properties(kv_glew PROPERTIES
    IMPORTED_LOCATION "${KV_GLEW_STATIC}"
    INTERFACE_INCLUDE_DIRECTORIES "${KV_GLEW_INCLUDE}"
    INTERFACE_COMPILE_DEFINITIONS "GLEW_STATIC;GLEW_NO_GLU")
  target_link_libraries(kv_glew INTERFACE OpenGL::OpenGL OpenGL::GLX)
endif()
