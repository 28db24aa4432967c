# Include roots that make the dependency direction a build rule.
#
# Every library target gets an include root of its own in the build tree that holds one
# symbolic link, named like its folder, to that folder. Code includes headers as
# "engine/k3d.h" or "services/exit.h", so a header is found only by targets that link the
# library owning it: an include against the dependency direction fails to compile.

# emberbox_expose(TARGET FOLDER [INTERNAL header...]): FOLDER is relative to the source root
# ("engine", "sound/output"). Headers named INTERNAL (file names in FOLDER) are left out of the
# include root, and so are FOLDER's subfolders: only the target's own sources find them, through
# a second root of its own (and whatever emberbox_internals lets in).
function(emberbox_expose target folder)
  cmake_parse_arguments(arg "" "" "INTERNAL" ${ARGN})
  set(root "${CMAKE_BINARY_DIR}/include-roots/${target}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
  if(NOT arg_INTERNAL)
    emberbox_link_folder("${root}" "${folder}")
    return()
  endif()
  # A folder of links to the other headers, one per header.
  if(IS_SYMLINK "${root}/${folder}")
    file(REMOVE "${root}/${folder}")
  endif()
  file(MAKE_DIRECTORY "${root}/${folder}")
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/${folder}"
       "${CMAKE_SOURCE_DIR}/${folder}/*.h")
  foreach(header IN LISTS headers)
    set(link "${root}/${folder}/${header}")
    if(header IN_LIST arg_INTERNAL)
      file(REMOVE "${link}")
    elseif(NOT EXISTS "${link}")
      file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}/${header}" "${link}" SYMBOLIC)
    endif()
  endforeach()
  set(internal_root "${CMAKE_BINARY_DIR}/include-roots/${target}-internal")
  emberbox_link_folder("${internal_root}" "${folder}")
  target_include_directories(${target} PRIVATE "${internal_root}")
endfunction()

# emberbox_link_folder(ROOT FOLDER): ROOT/FOLDER, a symbolic link to the source folder.
function(emberbox_link_folder root folder)
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${root}/${folder}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
endfunction()

# emberbox_subdirectories([EXCEPT name...]): adds every subfolder that has a CMakeLists.txt, and
# looks deeper into those that have none (tests/sound/ holds load/, mix/ and output/), so that
# tests/, tools/, bench/ and fuzz/ grow one folder per area without a shared list to edit.
# Direct subfolders named in EXCEPT are left out.
function(emberbox_subdirectories)
  cmake_parse_arguments(arg "" "" "EXCEPT" ${ARGN})
  emberbox_add_folders("${CMAKE_CURRENT_SOURCE_DIR}" "${arg_EXCEPT}")
endfunction()

function(emberbox_add_folders folder except)
  file(GLOB children LIST_DIRECTORIES true "${folder}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(name "${child}" NAME)
    if(NOT IS_DIRECTORY "${child}" OR name IN_LIST except)
      continue()
    endif()
    if(EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    else()
      emberbox_add_folders("${child}" "")
    endif()
  endforeach()
endfunction()

# emberbox_label_targets(LABELS TARGET...): puts the targets that a test with these labels runs
# into the build target named after each label's tests (threaded -> threaded_tests).
function(emberbox_label_targets labels)
  foreach(label IN LISTS labels)
    if(NOT TARGET ${label}_tests)
      add_custom_target(${label}_tests)
    endif()
    add_dependencies(${label}_tests ${ARGN})
  endforeach()
endfunction()

# emberbox_test(NAME SOURCES ... LIBS ... [DISPLAY] [TIMEOUT seconds] [LABELS ...]): a GoogleTest
# executable whose tests CTest runs one by one. DISPLAY runs each test under an X server of its
# own (tests/support/xvfb-run), so tests that open windows or switch modes never meet each other.
# LABELS "threaded" marks tests where threads meet (engine requests, the audio ring and refill
# thread, the mixer's lock): the ThreadSanitizer build builds only the target threaded_tests and
# runs `ctest -L threaded`.
function(emberbox_test name)
  cmake_parse_arguments(arg "DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gtest_main)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${arg_TIMEOUT} ENVIRONMENT "EMBERBOX_MESSAGES=stderr")
  if(arg_LABELS)
    list(APPEND properties LABELS "${arg_LABELS}")
    emberbox_label_targets("${arg_LABELS}" ${name})
  endif()
  if(arg_DISPLAY)

    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tests/support/xvfb-run")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# emberbox_exact_float(TARGET...): floating point computed exactly as the code writes it, one
# rounding per operation: no fused multiply-adds (GCC forms them by default wherever the target
# has them, -march=haswell for one), and on 32-bit x86 SSE registers rather than the x87's
# excess precision. For code whose results are defined to the bit: the JPEG transform, the
# fire, and the tests that compare them bit for bit.
function(emberbox_exact_float)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -ffp-contract=off)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" AND NOT EMSCRIPTEN)
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
  endforeach()
endfunction()

# emberbox_internals(TARGET OWNER): TARGET sees the headers OWNER keeps off its include root
# (emberbox_expose ... INTERNAL): for the library's other halves and its white-box tests.
function(emberbox_internals target owner)
  target_include_directories(${target} PRIVATE "${CMAKE_BINARY_DIR}/include-roots/${owner}-internal")
endfunction()
