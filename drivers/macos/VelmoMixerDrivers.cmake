# The virtual audio driver: one source set built twice, as VelmoMixerOut and VelmoMixerMusic,
# each a bundle folder "<build>/drivers/<name>.driver" with its property list, its icon and the
# library under Contents/MacOS. The driver stands alone: no JUCE, no vx_core. Included before
# the sanitizer options, so that the libraries stay loadable by an uninstrumented host.
set(VX_DRIVER_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VX_DRIVERS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/drivers)
set(VX_DRIVER_NAMES VelmoMixerOut VelmoMixerMusic)

function(vx_add_driver name)
  cmake_parse_arguments(D "" "DEVICE_NAME;MIRROR_NAME;DEVICE_UID;MIRROR_UID;MODEL_UID;BOX_NAME;BUNDLE_ID;FACTORY_UUID" "" ${ARGN})
  set(bundle ${VX_DRIVERS_OUTPUT_DIR}/${name}.driver)
  set(generated ${CMAKE_BINARY_DIR}/drivers/generated/${name})
  set(VM_NAME ${name})
  set(VM_DEVICE_NAME ${D_DEVICE_NAME})
  set(VM_MIRROR_NAME ${D_MIRROR_NAME})
  set(VM_DEVICE_UID ${D_DEVICE_UID})
  set(VM_MIRROR_UID ${D_MIRROR_UID})
  set(VM_MODEL_UID ${D_MODEL_UID})
  set(VM_BOX_NAME ${D_BOX_NAME})
  set(VM_BUNDLE_ID ${D_BUNDLE_ID})
  set(VM_FACTORY_UUID ${D_FACTORY_UUID})
  set(VM_VERSION ${PROJECT_VERSION})
  configure_file(${VX_DRIVER_SOURCE_DIR}/BuildParams.h.in ${generated}/VelmoMixerBuild.h @ONLY)
  configure_file(${VX_DRIVER_SOURCE_DIR}/Info.plist.in ${bundle}/Contents/Info.plist @ONLY)
  configure_file(${VX_DRIVER_SOURCE_DIR}/Resources/VelmoMixer.icns
                 ${bundle}/Contents/Resources/VelmoMixer.icns COPYONLY)

  add_library(${name} MODULE
    ${VX_DRIVER_SOURCE_DIR}/VelmoMixerObjects.cpp
    ${VX_DRIVER_SOURCE_DIR}/VelmoMixerIO.cpp
    ${VX_DRIVER_SOURCE_DIR}/linux/Platform.cpp)
  target_include_directories(${name} PRIVATE ${VX_DRIVER_SOURCE_DIR} ${generated})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/MacOS
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Only the factory is exported; no unique symbols, so that unloading really unloads.
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${VX_DRIVER_SOURCE_DIR}/exports.map -Wl,--no-undefined)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${VX_DRIVER_SOURCE_DIR}/exports.map)
  target_link_libraries(${name} PRIVATE vx_warnings Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

vx_add_driver(VelmoMixerOut
  DEVICE_NAME "Velmo Vorid Out"
  MIRROR_NAME "Velmo Vorid Out (mirror)"
  DEVICE_UID "Velmo Vorid Out_UID"
  MIRROR_UID "Velmo Vorid Out_2_UID"
  MODEL_UID "Velmo Vorid Out_ModelUID"
  BOX_NAME "Velmo Vorid Out Box"
  BUNDLE_ID "com.velmo.riredudedade.driver.out"
  FACTORY_UUID "2F8C6B14-9A3E-4D71-B05C-E6D81A7F3C29")

vx_add_driver(VelmoMixerMusic
  DEVICE_NAME "Velmo Vorid Zorad"
  MIRROR_NAME "Velmo Vorid Zorad (mirror)"
  DEVICE_UID "Velmo Vorid Music_UID"
  MIRROR_UID "Velmo Vorid Music_2_UID"
  MODEL_UID "Velmo Vorid Music_ModelUID"
  BOX_NAME "Velmo Vorid Zorad Box"
  BUNDLE_ID "com.velmo.riredudedade.driver.music"
  FACTORY_UUID "91D4E7A2-6C05-4B38-8F1E-3A72C9B05D64")

# Copies both bundles into "<folder of target>/Resources/drivers/" after `target` builds.
# The target relinks whenever a bundle changes, so that its copies never go stale.
function(vx_bundle_drivers target)
  add_dependencies(${target} ${VX_DRIVER_NAMES})
  foreach(name IN LISTS VX_DRIVER_NAMES)
    set(bundle ${VX_DRIVERS_OUTPUT_DIR}/${name}.driver)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
      ${bundle}/Contents/MacOS/${name} ${bundle}/Contents/Info.plist
      ${bundle}/Contents/Resources/VelmoMixer.icns)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E rm -rf "$<TARGET_FILE_DIR:${target}>/Resources/drivers/${name}.driver"
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${VX_DRIVERS_OUTPUT_DIR}/${name}.driver"
              "$<TARGET_FILE_DIR:${target}>/Resources/drivers/${name}.driver"
      VERBATIM)
  endforeach()
endfunction()
