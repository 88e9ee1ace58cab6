#pragma once

#include <juce_core/juce_core.h>

// Hands a file or a web address to the desktop's default application.
namespace rq::desktop
{
// On Linux: runs xdg-open (found on PATH) with the target as its only argument, with
// no shell in between, so quotes, $(...) or backticks in a path are just characters,
// and an executable file is opened as a document, never run. Returns false when the
// opener could not be started. Elsewhere JUCE's own document and browser calls do it.
bool open (const juce::String& target);
} // namespace rq::desktop
