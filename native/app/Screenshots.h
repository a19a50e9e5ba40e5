#pragma once
// The two unattended picture runs: the strip shot (four strips of a private engine, no window)
// and the screenshot capture of a read-only console, with the views that "--dialog=" names.
// Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{

class MainComponent;

// Pictures are taken at twice the component's size.
constexpr float kShotScale = 2.0f;

// Writes `image` as PNG to `path` (relative to the working folder): the file is deleted first,
// then written through a 16384-byte buffered stream. A file that cannot be written prints one
// line naming the path on standard error; an empty path asks for no file.
bool writeShot (const juce::Image& image, const juce::String& path);

// Renders four input strips of the built-in default project into `path`.
void renderStripShot (const juce::String& path);

// The screenshot capture: puts the console into the view the command line names, captures it to
// `path` and returns how many milliseconds the run goes on before it ends (0: at once).
int captureScreenshot (MainComponent& main, const juce::String& path, const juce::String& commandLine);

// The view names the console knows, in the order they are tested; a name ending in '*' is a
// prefix.
juce::StringArray screenshotViewNames();

} // namespace vx
