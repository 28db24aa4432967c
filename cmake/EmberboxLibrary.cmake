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

# emberbox_test(NAME SOURCES ... LIBS ... [DISPLAY] [TIMEOUT seconds] [LABELS ...]
#               [BUILT_IN_FILES] [USER_FOLDER] [DEATH_TESTS case...] [CAPTURES_STDERR case...]
#               [LINUX_ONLY reason]): a GoogleTest executable whose tests CTest runs one by one.
# DISPLAY runs each test under an X server of its own (tests/support/xvfb-run), so tests that
# open windows or switch modes never meet each other. LABELS "threaded" marks tests where threads
# meet (engine requests, the audio ring and refill thread, the mixer's lock): the
# ThreadSanitizer build builds only the target threaded_tests and runs `ctest -L threaded`.
#
# The Windows and the browser builds build every such test a second and a third time and run
# it under Wine or Node (see emberbox_platform_free_test), with the same expectations: a result
# that differs there is a fault of the code, not of the test. A test that cannot run there says
# why in LINUX_ONLY; a DISPLAY test needs the Linux backend's windows and is left out by that.
# BUILT_IN_FILES: the test reads the built-in data files, which the Windows executable carries
# as resources of its own (elsewhere the platform library holds their bytes). USER_FOLDER: the
# test writes the sound log into the user's folder, which a test moves to a folder of its own
# through XDG_STATE_HOME where there is such a variable; Windows has one folder for every
# program of the user, so there such tests run one at a time. DEATH_TESTS names the cases that
# watch the program end (EXPECT_EXIT) from a child process: the browser build cannot start one,
# so its GoogleTest has no death tests and the sources leave those cases out
# (GTEST_HAS_DEATH_TEST); the names say here which they are. CAPTURES_STDERR names the cases
# that read standard error back through GoogleTest's capture, which swaps file descriptors
# with dup: under Node the files are the machine's own (NODERAWFS) and dup there does not
# duplicate, so the capture reads nothing, and those cases are left out of the browser build.
function(emberbox_test name)
  cmake_parse_arguments(arg "DISPLAY;BUILT_IN_FILES;USER_FOLDER" "TIMEOUT;LINUX_ONLY"
                        "SOURCES;LIBS;LABELS;DEATH_TESTS;CAPTURES_STDERR" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  if(EMBERBOX_ELSEWHERE)
    if(arg_DISPLAY AND NOT arg_LINUX_ONLY)
      set(arg_LINUX_ONLY "opens windows of the Linux backend on an X server")
    endif()
    if(arg_LINUX_ONLY)
      emberbox_left_out(${name} "${arg_LINUX_ONLY}")
    else()
      if(EMSCRIPTEN AND arg_DEATH_TESTS)
        list(JOIN arg_DEATH_TESTS ", " cases)
        emberbox_left_out("${name}: ${cases}"
          "death tests, which watch the process end from a child process that Node cannot start")
      endif()
      set(filter "")
      if(EMSCRIPTEN AND arg_CAPTURES_STDERR)
        list(JOIN arg_CAPTURES_STDERR ", " cases)
        emberbox_left_out("${name}: ${cases}"
          "read standard error back through dup, which does not duplicate under Node's own files")
        list(JOIN arg_CAPTURES_STDERR ":" filter)
        set(filter "-${filter}")
      endif()
      emberbox_platform_free_test(${name} "${arg_SOURCES}" "${arg_LIBS}" ${arg_TIMEOUT}
                                  ${arg_BUILT_IN_FILES} ${arg_USER_FOLDER} "${filter}")
    endif()
    return()
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gtest_main)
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

# The same test built for Windows or the browser. As on Linux, CTest runs each case in a
# process of its own (some cases rely on the state a fresh process starts with); the cases are
# listed when ctest starts rather than at build time, so that building needs no Wine prefix.
# Every case carries the label "platform_free": `ctest -L platform_free` runs exactly this set,
# and the target platform_free_tests builds it.
function(emberbox_platform_free_test name sources libs timeout built_in_files user_folder filter)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main)
  if(WIN32 AND built_in_files)
    set(script "${CMAKE_SOURCE_DIR}/tests/platform/win32/files.rc")
    target_sources(${name} PRIVATE "${script}")
    get_filename_component(folder "${EMBERBOX_FILE_RESOURCES}" DIRECTORY)
    target_include_directories(${name} PRIVATE "$<$<COMPILE_LANGUAGE:RC>:${folder}>")
    set_property(SOURCE "${script}" APPEND PROPERTY OBJECT_DEPENDS
                 "${EMBERBOX_FILE_RESOURCE_DEPENDS}")
  endif()
  emberbox_node_program(${name})
  emberbox_label_targets(platform_free ${name})  # the target platform_free_tests builds them all
  set(properties TIMEOUT ${timeout} ENVIRONMENT "EMBERBOX_MESSAGES=stderr" LABELS platform_free)
  if(WIN32 AND user_folder)
    list(APPEND properties RESOURCE_LOCK user_folder)
  endif()
  if(filter)
    set(filter TEST_FILTER "${filter}")
  endif()
  gtest_discover_tests(${name} ${filter}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# emberbox_node_program(TARGET): in the browser build, links a test program to run under Node:
# main on a worker of its own, so that threads the test starts get theirs; the files are the
# machine's own (the fixtures, the scratch folders); the memory is fixed at start-up, as in the
# page; the environment is the one Node was given. Elsewhere it does nothing.
function(emberbox_node_program name)
  if(NOT EMSCRIPTEN)
    return()
  endif()
  set(environment "${CMAKE_SOURCE_DIR}/tests/support/node/environment.js")
  target_link_options(${name} PRIVATE -sPROXY_TO_PTHREAD -sPTHREAD_POOL_SIZE=4
    -sEXIT_RUNTIME=1 -sNODERAWFS=1 -sENVIRONMENT=node -sINITIAL_MEMORY=536870912
    -sALLOW_MEMORY_GROWTH=0 "--pre-js=${environment}")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${environment}")
endfunction()

# emberbox_left_out(WHAT REASON): notes a test (or a folder's tests) that the Windows and the
# browser builds leave out, and why; the configure step lists them all at its end
# (emberbox_list_left_out) and writes them to left-out-tests.txt in the build folder.
function(emberbox_left_out what reason)
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY EMBERBOX_LEFT_OUT "${folder}: ${what}: ${reason}")
endfunction()

# emberbox_linux_only_below(WHAT REASON): the rest of the calling CMakeLists.txt defines Linux
# tests only (scripts driving the real program, tools of the Linux build): elsewhere it is left
# out with its reason, and the file ends here. A macro, so that its return() leaves the file.
macro(emberbox_linux_only_below what reason)
  if(EMBERBOX_ELSEWHERE)
    emberbox_left_out("${what}" "${reason}")
    return()
  endif()
endmacro()

function(emberbox_list_left_out)
  get_property(left_out GLOBAL PROPERTY EMBERBOX_LEFT_OUT)
  list(JOIN left_out "\n" text)
  file(WRITE "${CMAKE_BINARY_DIR}/left-out-tests.txt" "${text}\n")
  foreach(line IN LISTS left_out)
    message(STATUS "Left out here: ${line}")
  endforeach()
endfunction()

# emberbox_exact_float(TARGET...): floating point computed exactly as the code writes it, one
# rounding per operation: no fused multiply-adds (GCC forms them by default wherever the target
# has them, -march=haswell for one), and on 32-bit x86 SSE registers rather than the x87's
# excess precision. For code whose results are defined to the bit: the JPEG transform, the
# fire, K3D's vectors and normals, and the tests that compare them bit for bit.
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
