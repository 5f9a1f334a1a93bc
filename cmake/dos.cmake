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

add_executable(spritepk_com ${PROGRAM_SOURCES} ${SHARED_PLATFORM} platform/dosname.cpp
  platform/advice.cpp platform/dos/start.cpp platform/dos/glue.cpp platform/dos/messages.cpp
  platform/dos/names.cpp platform/dos/interrupt.cpp platform/dos/libc.cpp)
set_target_properties(spritepk_com PROPERTIES OUTPUT_NAME SPRITEPK.COM SUFFIX ""
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)
target_include_directories(spritepk_com PRIVATE platform)
# Optimised as one unit: a name's way through the program, the streams and
# the glue costs calls between files otherwise, which make up much of its
# time on a DOS machine.  main is kept, as only the entry's assembly calls it.
set(DOS_LTO -flto -flto-partition=one)
target_compile_options(spritepk_com PRIVATE ${DOS_FLAGS} ${DOS_LTO})
# An undefined symbol fails the link instead of leaving a hole in the image.
# The map says how large a memory block the program needs (__memory_need).
target_link_options(spritepk_com PRIVATE ${DOS_FLAGS} ${DOS_LTO} -Wl,-u,main -Wl,--no-undefined
  -T ${CMAKE_SOURCE_DIR}/platform/dos/com.ld -Wl,-Map=${CMAKE_BINARY_DIR}/SPRITEPK.MAP)
set(SPRITEPK_COM $<TARGET_FILE:spritepk_com> CACHE INTERNAL "")
set(SPRITEPK_MAP ${CMAKE_BINARY_DIR}/SPRITEPK.MAP CACHE INTERNAL "")
