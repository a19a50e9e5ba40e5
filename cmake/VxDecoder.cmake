# The decoder of audio files that users bring: a JUCE-free library over FFmpeg, used by the
# program's in-process MP3/M4A reader, and the child process "velmo-decode" built from it, which
# the program starts for every outside file.

add_library(vx_decoding STATIC
  ${CMAKE_SOURCE_DIR}/native/decoder/FfmpegStream.cpp
  ${CMAKE_SOURCE_DIR}/native/decoder/HeaderChecks.cpp)
target_include_directories(vx_decoding PUBLIC ${CMAKE_SOURCE_DIR}/native)
target_link_libraries(vx_decoding PUBLIC PkgConfig::VX_FFMPEG)
target_compile_options(vx_decoding PRIVATE -Wall -Wextra)

add_executable(velmo-decode ${CMAKE_SOURCE_DIR}/native/decoder/DecodeMain.cpp)
target_link_libraries(velmo-decode PRIVATE vx_decoding)
target_compile_options(velmo-decode PRIVATE -Wall -Wextra)
set_target_properties(velmo-decode PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The program looks for velmo-decode beside its own executable: every executable that decodes
# outside files gets a copy in its folder, rebuilt with it.
function(vx_place_decoder_beside target)
  add_dependencies(${target} velmo-decode)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:velmo-decode> $<TARGET_FILE_DIR:${target}>/
    VERBATIM)
endfunction()
