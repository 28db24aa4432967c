# The executable's size class: stripped, as it is handed out, the program with its resources is
# at most LIMIT bytes, and it is a 32-bit Windows GUI executable. Run by CTest:
#   cmake -DEXECUTABLE=emberbox.exe -DSTRIPPED=out.exe -DSTRIP=... -DOBJDUMP=... -DLIMIT=262144
#         -P executable_size.cmake
execute_process(COMMAND "${STRIP}" -o "${STRIPPED}" "${EXECUTABLE}" RESULT_VARIABLE stripped)
if(NOT stripped EQUAL 0)
  message(FATAL_ERROR "stripping ${EXECUTABLE} failed")
endif()
file(SIZE "${STRIPPED}" size)
if(size GREATER LIMIT)
  math(EXPR over "${size} - ${LIMIT}")
  message(FATAL_ERROR "the stripped executable is ${size} bytes, ${LIMIT} at most: "
                      "${over} bytes over (tools/win32-size shows what they are)")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${STRIPPED}" OUTPUT_VARIABLE headers
                RESULT_VARIABLE read)
if(NOT read EQUAL 0 OR NOT headers MATCHES "Magic[ \t]+010b[ \t]+\\(PE32\\)"
   OR NOT headers MATCHES "Subsystem[ \t]+00000002[ \t]+\\(Windows GUI\\)")
  message(FATAL_ERROR "${STRIPPED} is not a 32-bit Windows GUI executable")
endif()
math(EXPR spare "${LIMIT} - ${size}")
message(STATUS "stripped executable: ${size} bytes of ${LIMIT}, ${spare} to spare")
