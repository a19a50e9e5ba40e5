# The mixer application "Velmo Digital Vorid": the application object, its run modes and the
# built-in self test. JUCE comes compiled from vx_core; the program's own sources live outside
# vx_core's folders. The main window's parts are a library of their own, so that the tests can
# build the window without the program's entry point.

file(GLOB VX_WINDOW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/native/app/*.cpp)
list(FILTER VX_WINDOW_SOURCES EXCLUDE REGEX "/Main\\.cpp$")
add_library(vx_window STATIC ${VX_WINDOW_SOURCES})
target_link_libraries(vx_window PUBLIC vx_core PRIVATE vx_warnings)

file(GLOB VX_APP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/native/app/Main.cpp
  ${CMAKE_SOURCE_DIR}/native/selftest/*.cpp)

juce_add_gui_app(VelmoDigitalVorid
  PRODUCT_NAME "Velmo Digital Vorid"
  VERSION 2.0.0
  COMPANY_NAME "Velmo")
target_sources(VelmoDigitalVorid PRIVATE ${VX_APP_SOURCES})
target_link_libraries(VelmoDigitalVorid PRIVATE vx_window vx_core vx_warnings)
# build/app/Velmo Digital Vorid, with the decoder program beside it and the capture program and
# both driver bundles in its Resources folder.
set_target_properties(VelmoDigitalVorid PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/app)
vx_place_decoder_beside(VelmoDigitalVorid)
vx_bundle_vizado(VelmoDigitalVorid)
vx_bundle_drivers(VelmoDigitalVorid)
# A sanitizer build is for its test suites: the program is built there only when a suite that
# starts it asks for it.
if(VX_SANITIZE)
  set_target_properties(VelmoDigitalVorid PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
