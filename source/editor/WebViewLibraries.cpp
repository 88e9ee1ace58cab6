#include "editor/WebViewLibraries.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace rq::webview
{
void keepLibrariesLoaded() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    // Only libraries already loaded are touched (RTLD_NOLOAD); RTLD_NODELETE makes
    // them stay. The handles are kept on purpose: never closed.
    static constexpr const char* names[] = {
        "libwebkit2gtk-4.1.so.0", "libjavascriptcoregtk-4.1.so.0", "libsoup-3.0.so.0",
        "libwebkit2gtk-4.0.so.37", "libjavascriptcoregtk-4.0.so.18", "libsoup-2.4.so.1",
        "libgtk-3.so.0", "libgdk-3.so.0", "libgio-2.0.so.0", "libgobject-2.0.so.0", "libglib-2.0.so.0",
    };

    for (const auto* name : names)
        dlopen (name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
   #endif
}
} // namespace rq::webview
