// The one reach into the toolkit's X11 window system, kept in a file of its own so that the
// X11 headers it needs stay out of the rest of the program.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/MainWindow.h"

namespace vx
{

void rewriteSizeHints (juce::ComponentPeer& peer)
{
    if (auto* windows = juce::XWindowSystem::getInstanceWithoutCreating())
        windows->updateConstraints ((::Window) peer.getNativeHandle());
}

} // namespace vx
