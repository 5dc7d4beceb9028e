#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "MorvelleAudioProcessor.h"

/** The plug-in window: three main sections, a gain-reduction meter and a details panel
    that opens below them. Fixed width; the height follows the details panel. */
class MorvelleAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::Timer
{
public:
    /** Horizontal gain-reduction bar over 0..12 dB with the value as text. */
    struct GrMeter : public juce::Component
    {
        GrMeter() = default;
        ~GrMeter() override = default;

        void paint (juce::Graphics& g) override;

        /** Takes the value only when it moved by more than 0.05 dB; NaN is never taken. */
        void setGainReduction (float newGainReductionDb);

        float gainReductionDb = 0.0f;
    };

    explicit MorvelleAudioProcessorEditor (MorvelleAudioProcessor& processorToEdit);
    ~MorvelleAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct MorvelleEditorTestAccess;

    void timerCallback() override;

    void updateDetailsVisibility();
    void layoutDetailsContent();

    void setupChoiceBox (juce::Component& parent,
                         juce::ComboBox& box,
                         juce::Label& caption,
                         const juce::String& text,
                         const juce::String& parameterId);

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    MorvelleAudioProcessor& audioProcessor;

    juce::Label grLabel;
    juce::Image logoImage;
    juce::Rectangle<int> headerArea;
    GrMeter grMeter;

    juce::GroupComponent eqGroup, compGroup, satGroup;
    juce::ToggleButton toneOnButton, compOnButton, satOnButton;
    juce::Slider toneKnob, compAmountKnob, compMakeKnob, warmthKnob;
    juce::Label toneLabel, compAmountLabel, compMakeLabel, warmthLabel;

    juce::TextButton detailsButton;
    bool detailsOpen = false;
    juce::Viewport detailsViewport;
    juce::Component detailsContent;

    juce::GroupComponent detailsCompGroup, detailsSatGroup, detailsInGroup, detailsOutGroup;
    juce::ToggleButton preOnButton, limiterButton;
    juce::ComboBox ratioBox, satTypeBox;
    juce::Label ratioLabel, satTypeLabel;
    juce::Slider scHpfSlider, mixSlider, outGainSlider, ceilingSlider;
    juce::Label scHpfLabel, mixLabel, outGainLabel, ceilingLabel;

    // Declared after every control: they are released before any control they bind.
    std::unique_ptr<ButtonAttachment> toneOnAttachment, compOnAttachment, satOnAttachment,
        preOnAttachment, limiterAttachment;
    std::unique_ptr<SliderAttachment> toneAttachment, compAmountAttachment, compMakeAttachment,
        warmthAttachment, scHpfAttachment, mixAttachment, outGainAttachment, ceilingAttachment;
    std::unique_ptr<ComboBoxAttachment> ratioAttachment, satTypeAttachment;

    JUCE_DECLARE_NON_COPYABLE (MorvelleAudioProcessorEditor)
};
