#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's palette. Everything else is drawn by the framework's default look-and-feel.
inline const juce::Colour backgroundColour { 0xff16140f };
inline const juce::Colour lightTextColour { 0xfff1ead8 };
inline const juce::Colour mutedTextColour { 0xffb0a795 };
inline const juce::Colour outlineColour { 0xff342f26 };
extern const juce::Colour accentColour;

/** Each of these styles one control, then adds it (and its caption) to the parent, visible. */
void setupGroup (juce::Component& parent, juce::GroupComponent& group, const juce::String& text);
void setupToggle (juce::Component& parent, juce::ToggleButton& toggle, const juce::String& text);
void setupRotaryKnob (juce::Component& parent, juce::Slider& slider, juce::Label& caption, const juce::String& text);
void setupLinearSlider (juce::Component& parent, juce::Slider& slider, juce::Label& caption, const juce::String& text);
