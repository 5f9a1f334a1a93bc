# Writes the module WASM as the script SCRIPT, which sets SPRITEPACK_MODULE
# to its bytes as hexadecimal digits.
#   cmake -DWASM=spritepack.wasm -DSCRIPT=spritepack-module.js -P wasm-script.cmake
file(READ ${WASM} hex HEX)
file(WRITE ${SCRIPT} "// spritepack.wasm, made by the build.\nvar SPRITEPACK_MODULE = '${hex}';\n")
