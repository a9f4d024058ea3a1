# msggen and cp932gen for a cross build: they write the message and code
# page tables while the build runs, so they must run on the build machine.
# This same source tree is configured once more for the build machine's own
# compiler (in native-tools/ of the build directory) and only the two tools
# are built there; the cross build uses them as imported programs.
include(ExternalProject)

set(KELVO_NATIVE_TOOLS_DIR ${CMAKE_BINARY_DIR}/native-tools)
ExternalProject_Add(kelvo_native_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${KELVO_NATIVE_TOOLS_DIR}
  # No toolchain file is passed on: the build machine's compiler is found
  # as in an ordinary native configure.
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DKELVO_BUILD_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${KELVO_NATIVE_TOOLS_DIR} --target msggen cp932gen
  BUILD_BYPRODUCTS ${KELVO_NATIVE_TOOLS_DIR}/msggen ${KELVO_NATIVE_TOOLS_DIR}/cp932gen
  INSTALL_COMMAND ""
  # The native build decides itself whether the tools changed.
  BUILD_ALWAYS ON)

foreach(tool msggen cp932gen)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${KELVO_NATIVE_TOOLS_DIR}/${tool})
  add_dependencies(${tool} kelvo_native_tools)
endforeach()
