#pragma once

namespace rq::webview
{
// Keeps the system web view's libraries loaded until the process ends. JUCE opens
// them when the first web view is made and closes them when the plug-in is
// unloaded, but WebKit's JavaScript engine leaves threads running that would then
// execute unmapped code: hosts that unload plug-ins would crash.
void keepLibrariesLoaded() noexcept;
} // namespace rq::webview
