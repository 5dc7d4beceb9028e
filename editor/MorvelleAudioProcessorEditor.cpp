/*
 * Builds the plugin's editor: a main panel of three groups holding switches and knobs, a
 * gain-reduction meter, and a details button that shows or hides a scrolling panel of further
 * controls and resizes the window. Every control is styled and added first, and only then bound to
 * its parameter in the processor's tree through attachments. A timer started last polls the
 * processor's gain reduction about 30 times a second and passes it to the meter.
 * updateDetailsVisibility keeps the viewport and the button text in step with detailsOpen.
 */
#include "MorvelleAudioProcessorEditor.h"

#include <BinaryData.h>

#include "EditorStyling.h"
#include "ParameterIDs.h"

namespace
{
// Reads the bytes as UTF-8, so the escaped non-ASCII labels below keep their multi-byte
// characters.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// The width never changes. Only the height switches between 540 closed and 940 open, giving the
// details panel 400 extra pixels.
constexpr int editorWidth = 440;
constexpr int closedHeight = 540;
constexpr int openHeight = 940;
// 33 ms gives roughly 30 meter updates a second.
constexpr int meterIntervalMs = 33;
} // namespace

MorvelleAudioProcessorEditor::MorvelleAudioProcessorEditor (MorvelleAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit)
{
    logoImage = juce::ImageCache::getFromMemory (BinaryData::morvelletransparent_png,
                                                 BinaryData::morvelletransparent_pngSize);

    grLabel.setText ("GR", juce::dontSendNotification);
    grLabel.setColour (juce::Label::textColourId, mutedTextColour);
    addAndMakeVisible (grLabel);

    addAndMakeVisible (grMeter);

    setupGroup (*this, eqGroup, "Equalizer");
    setupGroup (*this, compGroup, "Compressor");
    setupGroup (*this, satGroup, "Saturation");
    setupToggle (*this, toneOnButton, "On");
    setupRotaryKnob (*this, toneKnob, toneLabel, utf8 ("\xe9\x9f\xb3\xe8\x89\xb2")); // 音色
    setupToggle (*this, compOnButton, "On");
    setupRotaryKnob (*this, compAmountKnob, compAmountLabel, utf8 ("\xe5\x9c\xa7\xe7\xb8\xae")); // 圧縮
    setupRotaryKnob (*this, compMakeKnob, compMakeLabel, utf8 ("\xe9\x9f\xb3\xe5\x9c\xa7")); // 音圧
    setupToggle (*this, satOnButton, "On");
    setupRotaryKnob (*this, warmthKnob, warmthLabel, utf8 ("\xe6\xb8\xa9\xe3\x81\x8b\xe3\x81\xbf")); // 温かみ

    detailsButton.setButtonText (utf8 ("\xe8\xa9\xb3\xe7\xb4\xb0")); // 詳細
    detailsButton.setClickingTogglesState (true);
    detailsButton.setColour (juce::TextButton::buttonColourId, outlineColour);
    detailsButton.setColour (juce::TextButton::textColourOffId, lightTextColour);
    detailsButton.setColour (juce::TextButton::textColourOnId, accentColour);
    // Opening or closing the details also resizes the editor, keeping its current width.
    detailsButton.onClick = [this] {
        // The click has already flipped the button's state.
        detailsOpen = detailsButton.getToggleState();
        updateDetailsVisibility();
        setSize (getWidth(), detailsOpen ? openHeight : closedHeight);
    };
    addAndMakeVisible (detailsButton);

    // Passing false means the viewport never deletes detailsContent when it is removed or
    // replaced.
    detailsViewport.setViewedComponent (&detailsContent, false);
    // Vertical scroll bar only, with no horizontal one.
    detailsViewport.setScrollBarsShown (true, false);
    // Added hidden; updateDetailsVisibility shows it whenever detailsOpen is true.
    addChildComponent (detailsViewport);

    // The details controls go onto detailsContent rather than the editor, so they scroll inside
    // the viewport.
    setupGroup (detailsContent, detailsInGroup, "IN");
    setupGroup (detailsContent, detailsCompGroup, "Compressor");
    setupGroup (detailsContent, detailsSatGroup, "Saturation");
    setupGroup (detailsContent, detailsOutGroup, "OUT");
    setupChoiceBox (detailsContent, ratioBox, ratioLabel, utf8 ("\xe7\xa1\xac\xe3\x81\x95"), ParameterIDs::compRatio); // 硬さ
    setupLinearSlider (detailsContent, scHpfSlider, scHpfLabel, "SC HPF");
    setupLinearSlider (detailsContent, mixSlider, mixLabel, "Mix");
    setupChoiceBox (detailsContent, satTypeBox, satTypeLabel, "Type", ParameterIDs::satType);
    setupToggle (detailsContent, preOnButton, utf8 ("\xe5\x89\x8d\xe5\x87\xa6\xe7\x90\x86")); // 前処理
    setupLinearSlider (detailsContent, outGainSlider, outGainLabel, utf8 ("\xe5\x87\xba\xe5\x8a\x9b")); // 出力
    setupToggle (detailsContent, limiterButton,
                 utf8 ("\xe4\xbf\x9d\xe8\xad\xb7\xe3\x83\xaa\xe3\x83\x9f\xe3\x83\x83\xe3\x82\xbf")); // 保護リミッタ
    setupLinearSlider (detailsContent, ceilingSlider, ceilingLabel, utf8 ("\xe5\xa4\xa9\xe4\xba\x95")); // 天井

    // Only after every box holds its items, so the first selection finds them.
    auto& tree = audioProcessor.parameters;
    // Each attachment keeps its control and parameter in step both ways, and sets the control to
    // the parameter's current value when made.
    toneOnAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIDs::toneOn, toneOnButton);
    toneAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::toneTilt, toneKnob);
    compOnAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIDs::compOn, compOnButton);
    compAmountAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::compAmount, compAmountKnob);
    compMakeAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::compMake, compMakeKnob);
    satOnAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIDs::satOn, satOnButton);
    warmthAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::satWarmth, warmthKnob);
    preOnAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIDs::preOn, preOnButton);
    ratioAttachment = std::make_unique<ComboBoxAttachment> (tree, ParameterIDs::compRatio, ratioBox);
    scHpfAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::compScHpf, scHpfSlider);
    mixAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::compMix, mixSlider);
    satTypeAttachment = std::make_unique<ComboBoxAttachment> (tree, ParameterIDs::satType, satTypeBox);
    outGainAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::outGain, outGainSlider);
    limiterAttachment = std::make_unique<ButtonAttachment> (tree, ParameterIDs::outLimiter, limiterButton);
    ceilingAttachment = std::make_unique<SliderAttachment> (tree, ParameterIDs::outCeiling, ceilingSlider);

    // Called once here so the viewport and button text match the starting detailsOpen before the
    // first sizing.
    updateDetailsVisibility();
    setSize (editorWidth, closedHeight);
    // Started last, after the meter and processor reference the callback uses are in place.
    startTimer (meterIntervalMs);
}

MorvelleAudioProcessorEditor::~MorvelleAudioProcessorEditor()
{
    // No meter update may run while the members go.
    stopTimer();
}

void MorvelleAudioProcessorEditor::updateDetailsVisibility()
{
    detailsViewport.setVisible (detailsOpen);
    // Up arrow while the details are open, down arrow while they are closed.
    detailsButton.setButtonText (detailsOpen ? utf8 ("\xe8\xa9\xb3\xe7\xb4\xb0 \xe2\x96\xb4") // 詳細 ▴
                                             : utf8 ("\xe8\xa9\xb3\xe7\xb4\xb0 \xe2\x96\xbe")); // 詳細 ▾
}

void MorvelleAudioProcessorEditor::timerCallback()
{
    // Called on the message thread at each tick. The meter itself ignores changes of 0.05 dB or
    // less.
    grMeter.setGainReduction (audioProcessor.getGainReductionDb());
}

void MorvelleAudioProcessorEditor::setupChoiceBox (juce::Component& parent,
                                                   juce::ComboBox& box,
                                                   juce::Label& caption,
                                                   const juce::String& text,
                                                   const juce::String& parameterId)
{
    // If the ID names no choice parameter, the cast yields null and the box stays empty but is
    // still styled and added. Item IDs start at 1, because ComboBox reserves 0 for no selection.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (audioProcessor.parameters.getParameter (parameterId)))
        box.addItemList (choice->choices, 1);

    box.setColour (juce::ComboBox::textColourId, lightTextColour);
    box.setColour (juce::ComboBox::backgroundColourId, outlineColour);
    box.setColour (juce::ComboBox::outlineColourId, outlineColour);
    box.setColour (juce::ComboBox::arrowColourId, accentColour);
    parent.addAndMakeVisible (box);

    // The caption is set without notifying listeners and uses the muted colour, like the linear
    // slider captions.
    caption.setText (text, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, mutedTextColour);
    parent.addAndMakeVisible (caption);
}
