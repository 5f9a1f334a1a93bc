# The program as a WebAssembly module for the page in web/, from the same
# sources, built by clang for wasm32 without a C library, and the page
# itself in build/web, with the module in a script of its own: a page
# opened from file:// may load a classic script, but fetch no .wasm.  It is
# built whenever clang can target wasm32 and wasm-ld links for it.
# SPRITEPACK_WASM is the module's path, or empty when it is skipped, and the
# target spritepack_web builds both.
find_program(WASM_CXX NAMES clang++ clang++-14 clang++-15 clang++-16)
set(WASM_FLAGS --target=wasm32 -nostdlib -ffreestanding -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -O2 -std=c++17 -Wall -Wextra -Wshadow)
set(WASM_LINK -Wl,--no-entry -Wl,--strip-all -Wl,--gc-sections -Wl,-z,stack-size=65536)

set(probe ${CMAKE_BINARY_DIR}/wasm-probe.cpp)
file(WRITE ${probe} "extern \"C\" __attribute__((export_name(\"f\"))) int f() { return 0; }\n")
set(wasm_probe 1)
if(WASM_CXX)
  execute_process(COMMAND ${WASM_CXX} ${WASM_FLAGS} ${WASM_LINK} ${probe} -o ${probe}.wasm
    RESULT_VARIABLE wasm_probe OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT wasm_probe EQUAL 0)
  message(STATUS "spritepack.wasm skipped: no clang that targets wasm32 with wasm-ld")
  set(SPRITEPACK_WASM "" CACHE INTERNAL "")
  set(SPRITEPACK_WEB "" CACHE INTERNAL "")
  return()
endif()

set(wasm_sources ${PROGRAM_SOURCES} ${SHARED_PLATFORM} platform/dosname.cpp platform/advice.cpp
  platform/wasm/start.cpp platform/wasm/glue.cpp platform/wasm/messages.cpp
  platform/wasm/names.cpp platform/wasm/interrupt.cpp platform/libc.cpp)
list(TRANSFORM wasm_sources PREPEND ${CMAKE_SOURCE_DIR}/)
file(GLOB wasm_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/PROGRAM/*.h
  ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/platform/wasm/*.h)
set(SPRITEPACK_WASM ${CMAKE_BINARY_DIR}/spritepack.wasm CACHE INTERNAL "")
add_custom_command(OUTPUT ${SPRITEPACK_WASM}
  COMMAND ${WASM_CXX} ${WASM_FLAGS} -DSPRITEPACK_VERSION="${PROJECT_VERSION}"
    -I${CMAKE_SOURCE_DIR}/platform ${WASM_LINK} ${wasm_sources} -o ${SPRITEPACK_WASM}
  DEPENDS ${wasm_sources} ${wasm_headers}
  COMMENT "Building spritepack.wasm"
  VERBATIM)

# The page: web/ as it is, and the module as a script.
set(SPRITEPACK_WEB ${CMAKE_BINARY_DIR}/web CACHE INTERNAL "")
file(GLOB web_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
set(web_outputs ${SPRITEPACK_WEB}/spritepack-module.js)
foreach(file IN LISTS web_files)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${SPRITEPACK_WEB}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${SPRITEPACK_WEB}/${name}
    DEPENDS ${file} VERBATIM)
  list(APPEND web_outputs ${SPRITEPACK_WEB}/${name})
endforeach()
add_custom_command(OUTPUT ${SPRITEPACK_WEB}/spritepack-module.js
  COMMAND ${CMAKE_COMMAND} -DWASM=${SPRITEPACK_WASM}
    -DSCRIPT=${SPRITEPACK_WEB}/spritepack-module.js -P ${CMAKE_SOURCE_DIR}/cmake/wasm-script.cmake
  DEPENDS ${SPRITEPACK_WASM} ${CMAKE_SOURCE_DIR}/cmake/wasm-script.cmake
  VERBATIM)
add_custom_target(spritepack_web ALL DEPENDS ${SPRITEPACK_WASM} ${web_outputs})
