# The core library: engine, effects, session, UI toolkit, console, panels and integration, with JUCE compiled into it once.
# The application, the tests and the benchmarks link it and inherit JUCE's include paths,
# definitions and system libraries from it.

set(VX_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_audio_basics juce_audio_devices
  juce_audio_formats juce_audio_processors juce_audio_utils juce_dsp juce_graphics
  juce_gui_basics juce_gui_extra)

file(GLOB_RECURSE VX_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/native/engine/*.cpp
  ${CMAKE_SOURCE_DIR}/native/effects/*.cpp
  ${CMAKE_SOURCE_DIR}/native/session/*.cpp
  ${CMAKE_SOURCE_DIR}/native/ui/*.cpp
  ${CMAKE_SOURCE_DIR}/native/console/*.cpp
  ${CMAKE_SOURCE_DIR}/native/panels/*.cpp
  ${CMAKE_SOURCE_DIR}/native/integration/*.cpp)

add_library(vx_core STATIC ${VX_CORE_SOURCES})

set(VX_JUCE_DEFINITIONS
  JUCE_STANDALONE_APPLICATION=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_AU=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

set(_vx_all_juce_modules ${VX_JUCE_MODULES} juce_analytics juce_audio_plugin_client juce_box2d
  juce_cryptography juce_opengl juce_osc juce_product_unlocking juce_video)
foreach(mod IN LISTS VX_JUCE_MODULES)
  target_link_libraries(vx_core PRIVATE juce::${mod})
  target_include_directories(vx_core SYSTEM PUBLIC $<TARGET_PROPERTY:juce::${mod},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(vx_core PUBLIC $<TARGET_PROPERTY:juce::${mod},INTERFACE_COMPILE_DEFINITIONS>)
  # Pass on the module's system libraries and header-only targets, but not the other modules:
  # those carry sources, which would compile JUCE again in every target that links vx_core.
  get_target_property(_deps juce::${mod} INTERFACE_LINK_LIBRARIES)
  foreach(dep IN LISTS _deps)
    string(REGEX REPLACE "^juce::" "" _bare "${dep}")
    if(NOT _bare IN_LIST _vx_all_juce_modules)
      target_link_libraries(vx_core PUBLIC ${dep})
    endif()
  endforeach()
endforeach()

target_compile_definitions(vx_core PUBLIC ${VX_JUCE_DEFINITIONS} $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1> $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
target_include_directories(vx_core PUBLIC ${CMAKE_SOURCE_DIR}/native)
target_link_libraries(vx_core PUBLIC vx_resources vx_decoding PkgConfig::VX_SYSLIBS PkgConfig::VX_FFMPEG Threads::Threads ${CMAKE_DL_LIBS})

# The project's own warning flags. JUCE's module sources compile inside vx_core too, so the flags
# go on the project's files only; JUCE headers come in as system headers.
set(VX_WARNING_FLAGS -Wall -Wextra)
add_library(vx_warnings INTERFACE)
target_compile_options(vx_warnings INTERFACE ${VX_WARNING_FLAGS})
# The project's own code at -O3. No -ffast-math: it would remove the non-finite guards and
# change results. -fno-trapping-math changes no result either (no code here enables floating-
# point traps); it lets the compiler compute both sides of a select, so that the per-sample
# curves vectorise. Hot kernels carry VX_KERNEL (effects/FastMath.h) and get an AVX2 clone
# chosen at run time.
set_source_files_properties(${VX_CORE_SOURCES} PROPERTIES COMPILE_OPTIONS
  "${VX_WARNING_FLAGS};-O3;-fno-trapping-math")
