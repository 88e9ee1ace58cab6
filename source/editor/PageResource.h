#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace rq::page
{
// The web view's resource provider. The page carries everything inside itself, so
// any extension-less path is the page and any file name with an extension is nothing.
std::optional<juce::WebBrowserComponent::Resource> provide (const juce::String& path);
} // namespace rq::page
