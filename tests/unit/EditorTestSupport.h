#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MorvelleAudioProcessor.h"
#include "MorvelleAudioProcessorEditor.h"

// The framework's own message pump of one pending event (juce_events, Linux back-end);
// from 7.0.6 on it sits in juce::detail.
#if JUCE_VERSION >= 0x070006
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace editortest
{
using juce::detail::dispatchNextMessageOnSystemQueue;
} // namespace editortest
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
using juce::dispatchNextMessageOnSystemQueue;
} // namespace editortest
#endif

/** The editor's private parts, as the tests look at them. */
struct MorvelleEditorTestAccess
{
    using Editor = MorvelleAudioProcessorEditor;

    explicit MorvelleEditorTestAccess (Editor& e) : editor (e) {}

    Editor& editor;

    juce::Rectangle<int> headerArea() const { return editor.headerArea; }
    bool detailsOpen() const { return editor.detailsOpen; }
    const juce::Image& logoImage() const { return editor.logoImage; }
    void setLogoImage (const juce::Image& image) { editor.logoImage = image; }

    juce::TextButton& detailsButton() { return editor.detailsButton; }
    juce::Viewport& detailsViewport() { return editor.detailsViewport; }
    juce::Component& detailsContent() { return editor.detailsContent; }
    Editor::GrMeter& grMeter() { return editor.grMeter; }
    juce::ComboBox& ratioBox() { return editor.ratioBox; }
    juce::ComboBox& satTypeBox() { return editor.satTypeBox; }

    void layoutDetailsContent() { editor.layoutDetailsContent(); }

    using Named = std::vector<std::pair<std::string, juce::Component*>>;

    /** The editor's own children, by member name. */
    Named mainComponents() const
    {
        auto& e = editor;
        return { { "eqGroup", &e.eqGroup },
                 { "toneOnButton", &e.toneOnButton },
                 { "toneLabel", &e.toneLabel },
                 { "toneKnob", &e.toneKnob },
                 { "compGroup", &e.compGroup },
                 { "grLabel", &e.grLabel },
                 { "grMeter", &e.grMeter },
                 { "compOnButton", &e.compOnButton },
                 { "compAmountLabel", &e.compAmountLabel },
                 { "compAmountKnob", &e.compAmountKnob },
                 { "compMakeLabel", &e.compMakeLabel },
                 { "compMakeKnob", &e.compMakeKnob },
                 { "satGroup", &e.satGroup },
                 { "satOnButton", &e.satOnButton },
                 { "warmthLabel", &e.warmthLabel },
                 { "warmthKnob", &e.warmthKnob },
                 { "detailsButton", &e.detailsButton },
                 { "detailsViewport", &e.detailsViewport } };
    }

    /** The children of the details panel, by member name. */
    Named detailsComponents() const
    {
        auto& e = editor;
        return { { "detailsInGroup", &e.detailsInGroup },
                 { "preOnButton", &e.preOnButton },
                 { "detailsCompGroup", &e.detailsCompGroup },
                 { "ratioLabel", &e.ratioLabel },
                 { "ratioBox", &e.ratioBox },
                 { "scHpfLabel", &e.scHpfLabel },
                 { "scHpfSlider", &e.scHpfSlider },
                 { "mixLabel", &e.mixLabel },
                 { "mixSlider", &e.mixSlider },
                 { "detailsSatGroup", &e.detailsSatGroup },
                 { "satTypeLabel", &e.satTypeLabel },
                 { "satTypeBox", &e.satTypeBox },
                 { "detailsOutGroup", &e.detailsOutGroup },
                 { "outGainLabel", &e.outGainLabel },
                 { "outGainSlider", &e.outGainSlider },
                 { "limiterButton", &e.limiterButton },
                 { "ceilingLabel", &e.ceilingLabel },
                 { "ceilingSlider", &e.ceilingSlider } };
    }

    juce::Component* find (const std::string& name) const
    {
        for (const auto& list : { mainComponents(), detailsComponents() })
            for (const auto& [n, c] : list)
                if (n == name)
                    return c;

        return nullptr;
    }
};

namespace editortest
{
inline juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

/** Runs the message loop until nothing is pending, and for at least the given time. */
inline void pumpMessages (int atLeastMs = 0)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + atLeastMs;

    for (;;)
    {
        while (dispatchNextMessageOnSystemQueue (true))
        {
        }

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            break;

        juce::Thread::sleep (1);
    }
}

/** Runs the message loop until the condition holds or the time is up; true if it held. */
template <typename Condition>
bool pumpMessagesUntil (Condition condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        pumpMessages();
        juce::Thread::sleep (1);
    }

    return true;
}

/** Clicks the details button and runs the message loop until the panel has opened or
    closed. The click arrives as a posted message, which some platforms (Wine) deliver
    only after a while; false if it never did. */
inline bool clickDetails (MorvelleEditorTestAccess& access)
{
    const auto wasOpen = access.detailsOpen();
    access.detailsButton().triggerClick();
    return pumpMessagesUntil ([&] { return access.detailsOpen() != wasOpen; },
                              30000);
}

/** An editor made the way a host makes it. */
inline std::unique_ptr<MorvelleAudioProcessorEditor> openEditor (MorvelleAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> made (processor.createEditor());
    auto* editor = dynamic_cast<MorvelleAudioProcessorEditor*> (made.get());

    if (editor == nullptr)
        return {};

    made.release();
    return std::unique_ptr<MorvelleAudioProcessorEditor> (editor);
}

inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** The largest channel difference between two colours, alpha included. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()),
                       std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++n;

    return n;
}

inline int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    if (a.getBounds() != b.getBounds())
        return -1;

    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance)
                ++n;

    return n;
}

inline juce::File artefactDirectory()
{
    juce::File dir (MORVELLE_TEST_OUTPUT_DIR);
    dir.createDirectory();
    return dir;
}

inline bool savePng (const juce::Image& image, const juce::String& fileName)
{
    const auto file = artefactDirectory().getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

inline std::string toString (juce::Rectangle<int> r) { return r.toString().toStdString(); }

/** A fresh processor with an open editor, and the test's view of its members. */
class OpenEditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        access = std::make_unique<MorvelleEditorTestAccess> (*editor);
    }

    /** Clicks the details button as a user does, and waits until the panel has followed. */
    void click()
    {
        clickDetails (*access);
    }

    void openDetails()
    {
        if (! access->detailsOpen())
            click();
        ASSERT_TRUE (access->detailsOpen());
    }

    MorvelleAudioProcessor processor;
    std::unique_ptr<MorvelleAudioProcessorEditor> editor;
    std::unique_ptr<MorvelleEditorTestAccess> access;
};
} // namespace editortest
