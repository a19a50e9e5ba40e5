// Pictures of the unattended runs go to their file in one way: the old file first removed, then
// written through a buffered stream, and a failure named on standard error.
#include "app/Screenshots.h"

#include <cstdio>

namespace vx
{

bool writeShot (const juce::Image& image, const juce::String& path)
{
    if (path.isEmpty())
        return false;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    file.deleteFile();
    bool written = false;
    {
        juce::FileOutputStream out (file, 16384);
        written = out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    if (! written)
    {
        file.deleteFile(); // no half-written picture
        std::fprintf (stderr, "Screenshot not written: %s\n", file.getFullPathName().toRawUTF8());
        std::fflush (stderr);
    }
    return written;
}

} // namespace vx
