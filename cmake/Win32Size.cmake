# How the Windows executable stays within its size class (262,144 bytes stripped, with its
# resources). Included by the top-level CMakeLists.txt after the program's folders, so that it
# sees their targets and has the last word on their flags; the tests keep the toolchain's
# defaults. tools/win32-size shows what the bytes are.
#
# - Cold code (start-up, dialog, loaders, the engine's set-up) is compiled for size; the code
#   that runs every frame or every sound buffer is compiled for speed (the list below). The
#   build type's -O level comes first on the command line, so this holds for every build type.
# - The program throws nothing and asks nothing of types at run time: no exception tables, no
#   unwind tables, no type information. Unused functions and data are left out by the linker.
# - The executable is loaded at its preferred address (it is the first image of its process), so
#   it carries no base relocations and asks for no address randomisation.

set(EMBERBOX_PROGRAM_FOLDERS platform jpeg engine sound services effect app)

set(EMBERBOX_SIZE_OPTIONS
  -Os -ffunction-sections
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>")

# Per frame: the fire's step and its surface, the renderer. Per sound buffer: the mixer.
set(EMBERBOX_HOT_SOURCES
  effect/fire_volume.cpp
  effect/polygonise.cpp
  engine/renderer.cpp
  sound/mixer.cpp
  sound/voices.cpp
  sound/filters.cpp)

foreach(folder IN LISTS EMBERBOX_PROGRAM_FOLDERS)
  get_property(targets DIRECTORY "${CMAKE_SOURCE_DIR}/${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_compile_options(${target} PRIVATE ${EMBERBOX_SIZE_OPTIONS})
    endif()
  endforeach()
endforeach()

foreach(source IN LISTS EMBERBOX_HOT_SOURCES)
  get_filename_component(folder "${CMAKE_SOURCE_DIR}/${source}" DIRECTORY)
  set_property(SOURCE "${CMAKE_SOURCE_DIR}/${source}" DIRECTORY "${folder}"
               APPEND PROPERTY COMPILE_OPTIONS -O2)
endforeach()

# The linker's map beside the executable tells tools/win32-size which input each byte is from.
target_link_options(emberbox PRIVATE
  -Wl,--gc-sections -Wl,--disable-reloc-section -Wl,--disable-dynamicbase
  "-Wl,-Map,$<TARGET_FILE_DIR:emberbox>/emberbox.map")
