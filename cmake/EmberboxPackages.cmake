# The Debian packages the build needs (see the README for the install commands).
find_package(Threads REQUIRED)
if(EMSCRIPTEN)
  # The browser build: OpenGL is the backend's own layer over WebGL, and there are no
  # benchmarks or tools to find packages for.
  add_library(OpenGL::GL INTERFACE IMPORTED)
else()
  set(OpenGL_GL_PREFERENCE GLVND)
  find_package(OpenGL REQUIRED)                    # OpenGL::GL (opengl32 on Windows)
endif()
if(NOT WIN32 AND NOT EMSCRIPTEN)
  find_package(SDL2 REQUIRED CONFIG)               # SDL2::SDL2
  # Debian's FLTKConfig.cmake fails unless fluid is installed; the module finder does not.
  set(FLTK_INCLUDE_DIR /usr/include CACHE PATH "")
  set(FLTK_SKIP_FLUID ON)
  find_package(FLTK REQUIRED MODULE)               # ${FLTK_BASE_LIBRARY}
  find_package(PNG REQUIRED)                       # PNG::PNG, for the capture's pictures
endif()
if(EMBERBOX_TESTS)
  if(WIN32 OR EMSCRIPTEN)
    # No Windows or WebAssembly build of GoogleTest is packaged: Debian's sources are built
    # with the rest.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)  # newer GoogleTest sources name their targets so themselves
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    find_package(GTest REQUIRED)                   # GTest::gtest GTest::gtest_main
  endif()
  include(GoogleTest)
endif()
if(EMBERBOX_BENCH)
  find_package(benchmark REQUIRED)                 # benchmark::benchmark
endif()
