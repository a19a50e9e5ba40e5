# Every file in resources/ built into the program as one binary-data library, namespace
# BinaryData (a file "a.b" becomes BinaryData::a_b). One target only: a second one with the
# same namespace would define BinaryData's lookup functions twice.
file(GLOB VX_RESOURCE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
list(SORT VX_RESOURCE_FILES)
juce_add_binary_data(vx_resources
  HEADER_NAME BinaryData.h
  NAMESPACE BinaryData
  SOURCES ${VX_RESOURCE_FILES})
set_target_properties(vx_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
