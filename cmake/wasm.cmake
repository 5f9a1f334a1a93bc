# The program as a WebAssembly module for the page in web/, from the same
# sources, built by clang for wasm32 without a C library, and the page
# itself in build/web, with the module in a script of its own: a page
# opened from file:// may load a classic script, but fetch no .wasm.  It is
# built whenever clang can target wasm32 and wasm-ld links for it.
# SPRITEPACK_WASM is the module's path, or empty when it is skipped, and the
# target spritepack_web builds both.
# A configure of this folder for wasm32 (cmake/wasm32-clang.cmake) builds
# the module alone.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "wasm32")
  set(CMAKE_CXX_FLAGS_RELEASE -O2)
  add_executable(spritepack ${PROGRAM_SOURCES} ${SHARED_PLATFORM} platform/wasm/start.cpp
    platform/wasm/seam.cpp platform/wasm/messages.cpp platform/wasm/names.cpp
    platform/wasm/interrupt.cpp platform/libc.cpp)
  set_target_properties(spritepack PROPERTIES SUFFIX .wasm)
  target_include_directories(spritepack PRIVATE platform)
  target_compile_options(spritepack PRIVATE -ffreestanding -fno-exceptions -fno-rtti
    -fno-threadsafe-statics)
  target_link_options(spritepack PRIVATE -nostdlib -Wl,--no-entry -Wl,--strip-all
    -Wl,--gc-sections -Wl,-z,stack-size=65536)
  return()
endif()

find_program(WASM_CXX NAMES clang++ clang++-14 clang++-15 clang++-16)
set(probe ${CMAKE_BINARY_DIR}/wasm-probe.cpp)
file(WRITE ${probe} "extern \"C\" __attribute__((export_name(\"f\"))) int f() { return 0; }\n")
set(wasm_probe 1)
if(WASM_CXX)
  execute_process(COMMAND ${WASM_CXX} --target=wasm32 -nostdlib -Wl,--no-entry ${probe}
    -o ${probe}.wasm RESULT_VARIABLE wasm_probe OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT wasm_probe EQUAL 0)
  message(STATUS "spritepack.wasm skipped: no clang that targets wasm32 with wasm-ld")
  set(SPRITEPACK_WASM "" CACHE INTERNAL "")
  set(SPRITEPACK_WEB "" CACHE INTERNAL "")
  return()
endif()

include(ExternalProject)
set(SPRITEPACK_WASM ${CMAKE_BINARY_DIR}/spritepack.wasm CACHE INTERNAL "")
ExternalProject_Add(spritepack_wasm
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/wasm
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/wasm32-clang.cmake
    -DWASM_CXX=${WASM_CXX} -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
  BUILD_ALWAYS ON
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/spritepack.wasm
    ${SPRITEPACK_WASM}
  BUILD_BYPRODUCTS ${SPRITEPACK_WASM})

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
add_dependencies(spritepack_web spritepack_wasm)
