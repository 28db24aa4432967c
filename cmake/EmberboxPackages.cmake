# The Debian packages the build needs (see the README for the install commands).
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED CONFIG)                 # SDL2::SDL2
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED)                      # OpenGL::GL
# Debian's FLTKConfig.cmake fails unless fluid is installed; the module finder does not.
set(FLTK_INCLUDE_DIR /usr/include CACHE PATH "")
set(FLTK_SKIP_FLUID ON)
find_package(FLTK REQUIRED MODULE)                 # ${FLTK_BASE_LIBRARY}
find_package(PNG REQUIRED)                         # PNG::PNG, for the capture's pictures
if(EMBERBOX_TESTS)
  find_package(GTest REQUIRED)                     # GTest::gtest GTest::gtest_main
  include(GoogleTest)
endif()
if(EMBERBOX_BENCH)
  find_package(benchmark REQUIRED)                 # benchmark::benchmark
endif()
