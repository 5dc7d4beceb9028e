/*
 * Applies the editor's palette to each kind of control and then adds it, visible, to whatever
 * parent it is given. The same call therefore serves the editor itself and inner components such
 * as a scrolled panel. Knobs and linear sliders also take a caption label, which is styled and
 * added alongside them. Positioning is left entirely to the caller.
 */
#include "EditorStyling.h"

// Defined once here and declared extern in the header, while the other palette colours are inline
// there.
const juce::Colour accentColour { 0xffee6b54 };

void setupGroup (juce::Component& parent, juce::GroupComponent& group, const juce::String& text)
{
    group.setText (text);
    group.setColour (juce::GroupComponent::textColourId, accentColour);
    group.setColour (juce::GroupComponent::outlineColourId, outlineColour);
    parent.addAndMakeVisible (group);
}

void setupToggle (juce::Component& parent, juce::ToggleButton& toggle, const juce::String& text)
{
    toggle.setButtonText (text);
    toggle.setColour (juce::ToggleButton::textColourId, lightTextColour);
    toggle.setColour (juce::ToggleButton::tickColourId, accentColour);
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, outlineColour);
    parent.addAndMakeVisible (toggle);
}

void setupRotaryKnob (juce::Component& parent, juce::Slider& slider, juce::Label& caption, const juce::String& text)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // Value box below the knob, editable because read-only is false, 64 by 18 pixels.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 18);
    slider.setColour (juce::Slider::rotarySliderFillColourId, accentColour);
    slider.setColour (juce::Slider::thumbColourId, lightTextColour);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, outlineColour);
    slider.setColour (juce::Slider::textBoxTextColourId, lightTextColour);
    // Fully transparent, so the knob's value box shows no outline.
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    parent.addAndMakeVisible (slider);

    // Setting the caption text notifies no listeners.
    caption.setText (text, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, lightTextColour);
    parent.addAndMakeVisible (caption);
}

void setupLinearSlider (juce::Component& parent, juce::Slider& slider, juce::Label& caption, const juce::String& text)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Value box to the right, editable, 52 by 20 pixels.
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 20);
    slider.setColour (juce::Slider::thumbColourId, accentColour);
    // The track uses the accent at alpha 0x8c, which is 140 of 255, about 55 % opaque.
    slider.setColour (juce::Slider::trackColourId, accentColour.withAlpha ((juce::uint8) 0x8c));
    slider.setColour (juce::Slider::backgroundColourId, outlineColour);
    slider.setColour (juce::Slider::textBoxTextColourId, lightTextColour);
    slider.setColour (juce::Slider::textBoxOutlineColourId, outlineColour);
    parent.addAndMakeVisible (slider);

    caption.setText (text, juce::dontSendNotification);
    // Linear slider captions use the muted colour, whereas knob captions use the light one.
    caption.setColour (juce::Label::textColourId, mutedTextColour);
    parent.addAndMakeVisible (caption);
}
