# velmo-vizado, the capture program: a standalone program (no JUCE, no core library) that the
# application starts and talks to over its pipes.

add_executable(velmo-vizado
  ${CMAKE_SOURCE_DIR}/native/vizado/Main.cpp
  ${CMAKE_SOURCE_DIR}/native/vizado/Json.cpp
  ${CMAKE_SOURCE_DIR}/native/vizado/SimWorld.cpp
  ${CMAKE_SOURCE_DIR}/native/vizado/Vizado.cpp)
target_include_directories(velmo-vizado PRIVATE ${CMAKE_SOURCE_DIR}/native)
target_compile_options(velmo-vizado PRIVATE -Wall -Wextra)
set_target_properties(velmo-vizado PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Puts velmo-vizado into the target's resources folder, "Resources/velmo-vizado" beside the
# target's file, where the capture client looks for it. The copy is refreshed when only the
# program changed, too, since the target then is not relinked.
function(vx_bundle_vizado target)
  set(_dest $<TARGET_FILE_DIR:${target}>/Resources/velmo-vizado)
  # The refreshing target names the folder plainly: a generator expression on the target would
  # make it depend on the target it is a dependency of (a cycle for the application target).
  get_target_property(_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT _dir)
    set(_dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_custom_target(${target}_vizado_resource
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}/Resources
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:velmo-vizado> ${_dir}/Resources/velmo-vizado
    DEPENDS velmo-vizado
    VERBATIM)
  add_dependencies(${target} ${target}_vizado_resource)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/Resources
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:velmo-vizado> ${_dest}
    VERBATIM)
endfunction()
