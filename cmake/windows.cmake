# The native Windows program, spritepack.exe, from the same sources.  It
# needs kernel32 alone, no C library, so it runs on a bare Windows 10 or
# later.  A Linux build makes it whenever the MinGW-w64 compiler is found,
# by configuring this same source folder for Windows in build/windows; that
# build makes the program and winpipe.exe, a helper of the Wine tests
# (tests/e2e/winpipe.cpp).  SPRITEPACK_EXE and WINPIPE_EXE are their paths,
# or empty when they are skipped, and the target spritepack_exe builds both.
if(WIN32)
  set(WINDOWS_FLAGS -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
      -fno-stack-protector -fno-tree-loop-distribute-patterns -D_WIN32_WINNT=0x0A00)
  enable_language(RC)
  configure_file(platform/windows/version.rc.in version.rc @ONLY)
  add_executable(spritepack ${PROGRAM_SOURCES} ${SHARED_PLATFORM} platform/windows/start.cpp
    platform/windows/seam.cpp platform/windows/names.cpp platform/windows/messages.cpp
    platform/windows/interrupt.cpp platform/libc.cpp
    ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
  target_include_directories(spritepack PRIVATE platform)
  target_compile_options(spritepack PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${WINDOWS_FLAGS}>)
  # libgcc is static: it brings the stack probe (__chkstk_ms) and no DLL.
  # No link time in the header, so that the same sources give the same .exe.
  target_link_options(spritepack PRIVATE -nostdlib -Wl,--entry=spritepack_start
    -Wl,--subsystem,console -Wl,--no-insert-timestamp)
  target_link_libraries(spritepack PRIVATE kernel32 gcc)
  # A helper of the Wine tests, which hands the program a Windows pipe.
  add_executable(winpipe tests/e2e/winpipe.cpp)
  return()
endif()

find_program(MINGW_CXX x86_64-w64-mingw32-g++)
if(NOT MINGW_CXX)
  message(STATUS "spritepack.exe skipped: x86_64-w64-mingw32-g++ not found")
  set(SPRITEPACK_EXE "" CACHE INTERNAL "")
  set(WINPIPE_EXE "" CACHE INTERNAL "")
  return()
endif()

include(ExternalProject)
set(SPRITEPACK_EXE ${CMAKE_BINARY_DIR}/spritepack.exe CACHE INTERNAL "")
set(WINPIPE_EXE ${CMAKE_BINARY_DIR}/tests/winpipe.exe CACHE INTERNAL "")
ExternalProject_Add(spritepack_exe
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
    -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS ON
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/spritepack.exe
    ${SPRITEPACK_EXE}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/winpipe.exe ${WINPIPE_EXE}
  BUILD_BYPRODUCTS ${SPRITEPACK_EXE} ${WINPIPE_EXE})
