// A plug-in library that takes its process down while it is being loaded, as a broken plug-in
// would during a scan.
#include <cstdlib>

__attribute__ ((constructor)) static void abortOnLoad()
{
    std::abort();
}

extern "C" __attribute__ ((visibility ("default"))) void* GetPluginFactory()
{
    return nullptr;
}
