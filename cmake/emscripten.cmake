# Settings of the WebAssembly build (emscripten's toolchain).

# The library's conversion throws internally, so exceptions are on in every
# object and in the link.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# The test suite is the native build's.
set(KELVO_BUILD_TESTS OFF)

# Debian's emcc imports the system's acorn while it links; it is found only
# through NODE_PATH, which every link here is given.
if(EXISTS /usr/share/nodejs/acorn)
  set(KELVO_NODE_PATH /usr/share/nodejs)
  if(DEFINED ENV{NODE_PATH})
    string(APPEND KELVO_NODE_PATH ":$ENV{NODE_PATH}")
  endif()
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${KELVO_NODE_PATH})
endif()
