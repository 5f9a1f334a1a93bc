# The real-mode MS-DOS program, SPRITEPK.COM, from the same sources.  It is
# built whenever the compiler can produce 16-bit x86 code.
set(DOS_FLAGS -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector
    -fno-tree-loop-distribute-patterns -nostdlib -static)

set(probe ${CMAKE_BINARY_DIR}/dos-probe.cpp)
file(WRITE ${probe} "extern \"C\" void _start() { for (;;) {} }\n")
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} ${DOS_FLAGS} -Wl,-e,_start ${probe} -o ${probe}.elf
  RESULT_VARIABLE dos_probe OUTPUT_QUIET ERROR_QUIET)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT dos_probe EQUAL 0)
  message(STATUS "SPRITEPK.COM skipped: ${CMAKE_CXX_COMPILER} cannot build 16-bit x86 code")
  set(SPRITEPK_COM "" CACHE INTERNAL "")
  return()
endif()

# A .COM named name from the sources given, laid out by com.ld: the
# program, and the tests' and the benchmark's DOS programs.  An undefined
# symbol fails the link instead of leaving a hole in the image.  None of
# the build's other options, sanitizers among them, apply to DOS code.
function(add_com target name)
  add_executable(${target} ${ARGN})
  set(com_ld ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX "" LINK_DEPENDS ${com_ld}
    COMPILE_OPTIONS "${DOS_FLAGS}" LINK_OPTIONS "${DOS_FLAGS};-Wl,--no-undefined;-T;${com_ld}")
endfunction()

add_com(spritepk_com SPRITEPK.COM ${PROGRAM_SOURCES} ${SHARED_PLATFORM} platform/dos/start.cpp
  platform/dos/call.cpp platform/dos/seam.cpp platform/dos/messages.cpp platform/dos/names.cpp
  platform/dos/interrupt.cpp platform/dos/libc.cpp)
target_include_directories(spritepk_com PRIVATE platform)
# Optimised as one unit: a name's way through the program, the streams and
# the glue costs calls between files otherwise, which make up much of its
# time on a DOS machine.  main is kept, as only the entry's assembly calls it.
# The map says how large a memory block the program needs (__memory_need).
set(DOS_LTO -flto -flto-partition=one)
target_compile_options(spritepk_com PRIVATE -Wall -Wextra -Wshadow ${DOS_LTO})
target_link_options(spritepk_com PRIVATE ${DOS_LTO} -Wl,-u,main
  -Wl,-Map=${CMAKE_BINARY_DIR}/SPRITEPK.MAP)
set(SPRITEPK_COM $<TARGET_FILE:spritepk_com> CACHE INTERNAL "")
set(SPRITEPK_MAP ${CMAKE_BINARY_DIR}/SPRITEPK.MAP CACHE INTERNAL "")
