#pragma once

#include "PluginProcessor.h"

// The plug-in window. Minimal form: the web view editor replaces this.
class WebUiEditor : public juce::AudioProcessorEditor
{
public:
    explicit WebUiEditor (BronkProcessor& p) : AudioProcessorEditor (p) { setSize (1024, 580); }
};
