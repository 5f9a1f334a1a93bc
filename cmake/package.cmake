# The release packages: spritepack_<version>_<arch>.deb and
# spritepack-<version>-windows.zip, both made by the target "package".  It
# makes both or neither, and says which compiler is missing.  Include this
# file last, once the targets of every platform exist.

# The command in the .deb is built apart from the one the tests run, with the
# hardening that Debian expects of a packaged binary and never a sanitizer.
add_linux_program(spritepack_deb)
set_target_properties(spritepack_deb PROPERTIES OUTPUT_NAME spritepack EXCLUDE_FROM_ALL ON
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/deb-bin)
target_compile_options(spritepack_deb PRIVATE -O2 -D_FORTIFY_SOURCE=2
  -fstack-protector-strong -fPIE)
target_link_options(spritepack_deb PRIVATE -pie -Wl,-z,relro,-z,now -Wl,--as-needed)

set(package_missing "")
if(NOT SPRITEPK_COM OR NOT TARGET spritepk_com)
  list(APPEND package_missing
    "SPRITEPK.COM is not built: ${CMAKE_CXX_COMPILER} cannot compile 16-bit x86 code (-m16), use GNU g++")
endif()
if(NOT SPRITEPACK_EXE OR NOT TARGET spritepack_exe)
  list(APPEND package_missing
    "spritepack.exe is not built: the mingw-w64 compiler is missing (Debian: g++-mingw-w64-x86-64)")
endif()
if(NOT SPRITEPACK_WEB OR NOT TARGET spritepack_web)
  list(APPEND package_missing
    "the page is not built: no clang that targets wasm32 with wasm-ld (Debian: clang lld)")
endif()
find_program(MINGW_STRIP x86_64-w64-mingw32-strip)
if(NOT MINGW_STRIP)
  list(APPEND package_missing
    "x86_64-w64-mingw32-strip is missing (Debian: binutils-mingw-w64-x86-64)")
endif()

if(package_missing)
  set(package_say "")
  foreach(line IN LISTS package_missing)
    list(APPEND package_say COMMAND ${CMAKE_COMMAND} -E echo "package: ${line}")
  endforeach()
  add_custom_target(package ${package_say} COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
  return()
endif()

add_custom_target(package
  COMMAND ${CMAKE_COMMAND} -E env BUILD=${CMAKE_BINARY_DIR} SOURCE=${CMAKE_SOURCE_DIR}
    VERSION=${PROJECT_VERSION} OWN_BIN=$<TARGET_FILE:spritepack>
    COM=${SPRITEPK_COM} EXE=${SPRITEPACK_EXE} WEB=${SPRITEPACK_WEB} STRIP=${CMAKE_STRIP}
    EXE_STRIP=${MINGW_STRIP}
    CMAKE=${CMAKE_COMMAND}
    sh ${CMAKE_SOURCE_DIR}/packaging/build-packages
  VERBATIM)
add_dependencies(package spritepack_deb spritepack spritepk_com spritepack_exe spritepack_web)
