/*
 * Tests the plug-in editor through a fixture that opens it on a processor, plus a test-access
 * object that reaches its controls and child lists by name. Each test acts as a user or host
 * would: it clicks the details toggle, sets parameters, types into value boxes or waits for the
 * timer. It then checks the editor's size, visibility, button text, rendered pixels, child order
 * and parameter values. The access object is built from the editor, so tests that reopen the
 * editor reset the access object first and build a new one afterwards. The last test runs many
 * open-and-close cycles and compares heap use before and after.
 */
#include "EditorTestSupport.h"

#include <BinaryData.h>

#include <functional>
#include <malloc.h>

using namespace editortest;

namespace
{
const juce::Colour lightText { 0xfff1ead8 };
const juce::Colour accent { 0xffee6b54 };

// The helpers throw instead of returning null, so a renamed control or parameter id fails the test
// with its name in the message rather than dereferencing null.
class EditorWindow : public OpenEditorFixture
{
protected:
    template <typename Control>
    Control& control (const char* name)
    {
        // The dynamic_cast also rejects a component found under the name but of another type,
        // which throws just as a missing one does.
        auto* c = dynamic_cast<Control*> (access->find (name));
        if (c == nullptr)
            throw std::runtime_error (std::string ("no control ") + name);
        return *c;
    }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.parameters.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        return *p;
    }
};

// These are the expected button texts for the closed and open states, compared whole with the
// button's text; the first test shows they share their first three code points.
const char* const closedText = "\xe8\xa9\xb3\xe7\xb4\xb0 \xe2\x96\xbe";
const char* const openText = "\xe8\xa9\xb3\xe7\xb4\xb0 \xe2\x96\xb4";
} // namespace

// Read as code points from the editor's own button, so that a wrong byte in its text shows.
TEST_F (EditorWindow, ButtonTextsEndInTheSmallTriangles)
{
    const auto closed = access->detailsButton().getButtonText();
    click();
    const auto open = access->detailsButton().getButtonText();

    // The closed text must be exactly four code points long, so a stray or missing byte in the
    // source string changes the length or a value here.
    ASSERT_EQ (closed.length(), 4);
    EXPECT_EQ (closed[0], (juce::juce_wchar) 0x8a73);
    EXPECT_EQ (closed[1], (juce::juce_wchar) 0x7d30);
    EXPECT_EQ (closed[2], (juce::juce_wchar) ' ');
    EXPECT_EQ (closed[3], (juce::juce_wchar) 0x25be);
    ASSERT_EQ (open.length(), 4);
    EXPECT_EQ (open[3], (juce::juce_wchar) 0x25b4);
    EXPECT_EQ (open.substring (0, 3), closed.substring (0, 3));
}

TEST_F (EditorWindow, NewEditorStartsClosed)
{
    // The closed editor is 440 by 540 and cannot be resized; the next test shows that opening the
    // details adds 400 to the height and leaves the width alone.
    EXPECT_EQ (editor->getWidth(), 440);
    EXPECT_EQ (editor->getHeight(), 540);
    EXPECT_FALSE (access->detailsOpen());
    EXPECT_FALSE (access->detailsViewport().isVisible());
    EXPECT_TRUE (access->detailsButton().isVisible());
    EXPECT_FALSE (access->detailsButton().getToggleState());
    EXPECT_EQ (access->detailsButton().getButtonText(), utf8 (closedText));
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorWindow, EachClickOpensOrClosesTheDetails)
{
    click();
    EXPECT_TRUE (access->detailsOpen());
    EXPECT_TRUE (access->detailsButton().getToggleState());
    EXPECT_EQ (editor->getWidth(), 440);
    EXPECT_EQ (editor->getHeight(), 940);
    EXPECT_TRUE (access->detailsViewport().isVisible());
    EXPECT_EQ (access->detailsViewport().getViewedComponent(), &access->detailsContent());
    EXPECT_EQ (access->detailsButton().getButtonText(), utf8 (openText));

    click();
    EXPECT_FALSE (access->detailsOpen());
    EXPECT_FALSE (access->detailsButton().getToggleState());
    EXPECT_EQ (editor->getWidth(), 440);
    EXPECT_EQ (editor->getHeight(), 540);
    EXPECT_FALSE (access->detailsViewport().isVisible());
    EXPECT_EQ (access->detailsButton().getButtonText(), utf8 (closedText));

    // A third click must reopen the details, so the toggle still works after a full open-and-close
    // round.
    click();
    EXPECT_EQ (editor->getHeight(), 940);
}

TEST_F (EditorWindow, ReopenedEditorStartsClosedAgain)
{
    click();
    ASSERT_TRUE (access->detailsOpen());
    // The access object was built from this editor, so it is dropped before the editor is
    // destroyed; the open state must not survive into the next editor.
    access.reset();
    editor.reset();

    editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    MorvelleEditorTestAccess fresh (*editor);
    EXPECT_FALSE (fresh.detailsOpen());
    EXPECT_EQ (editor->getHeight(), 540);
    EXPECT_FALSE (fresh.detailsViewport().isVisible());
    EXPECT_EQ (fresh.detailsButton().getButtonText(), utf8 (closedText));
}

TEST_F (EditorWindow, ButtonTextTurnsAccentWhileOpen)
{
    // This is the details button's area in the closed 440 by 540 layout. A colour counts as shown
    // when some pixel lies within 12 of it, and as absent only when no pixel lies within the wider
    // margin of 40.
    const juce::Rectangle<int> button (14, 490, 412, 26);

    const auto closed = render (*editor);
    EXPECT_GT (countPixelsNear (closed, button, lightText, 12), 0);
    EXPECT_EQ (countPixelsNear (closed, button, accent, 40), 0);

    click();
    const auto open = render (*editor);
    EXPECT_GT (countPixelsNear (open, button, accent, 12), 0);
    EXPECT_EQ (countPixelsNear (open, button, lightText, 40), 0);
}

TEST_F (EditorWindow, ChoiceBoxesListTheParametersChoices)
{
    struct Item
    {
        int id;
        const char* text;
    };
    // Both the id and the text are checked at each index; the ids start at 1, because a JUCE
    // ComboBox uses id 0 to mean no selection.
    const auto expectItems = [] (const juce::ComboBox& box, std::initializer_list<Item> items) {
        ASSERT_EQ (box.getNumItems(), (int) items.size());
        int index = 0;
        for (const auto& item : items)
        {
            EXPECT_EQ (box.getItemId (index), item.id);
            EXPECT_EQ (box.getItemText (index), juce::String (item.text));
            ++index;
        }
    };

    expectItems (access->ratioBox(), { { 1, "2:1" }, { 2, "4:1" }, { 3, "10:1" } });
    expectItems (access->satTypeBox(), { { 1, "Triode" }, { 2, "Pentode" } });
}

TEST_F (EditorWindow, ControlsShowTheCurrentValuesAndFollowBothWays)
{
    // Values set before the editor opens.
    access.reset();
    // With no editor alive, these values can only reach the controls through the state they take
    // when the new editor is built, not through listeners.
    editor.reset();

    auto setPlain = [this] (const char* id, float plain) {
        auto& p = parameter (id);
        // The plain value is converted to the parameter's normalised 0..1 form before being set,
        // so the host sees a normal parameter change.
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    };
    setPlain ("comp_amount", 70.0f);
    setPlain ("sat_type", 1.0f);
    setPlain ("comp_ratio", 2.0f);
    setPlain ("out_limiter", 0.0f);
    setPlain ("out_gain", -6.0f);
    setPlain ("pre_on", 1.0f);

    editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    access = std::make_unique<MorvelleEditorTestAccess> (*editor);

    EXPECT_DOUBLE_EQ (control<juce::Slider> ("compAmountKnob").getValue(), 70.0);
    // Box ids are the choice index plus one, so sat_type 1 shows as id 2 and comp_ratio 2 shows as
    // id 3.
    EXPECT_EQ (control<juce::ComboBox> ("satTypeBox").getSelectedId(), 2);
    EXPECT_EQ (control<juce::ComboBox> ("ratioBox").getSelectedId(), 3);
    EXPECT_FALSE (control<juce::ToggleButton> ("limiterButton").getToggleState());
    EXPECT_TRUE (control<juce::ToggleButton> ("preOnButton").getToggleState());
    EXPECT_NEAR (control<juce::Slider> ("outGainSlider").getValue(), -6.0, 1.0e-4);
    // Untouched defaults.
    EXPECT_DOUBLE_EQ (control<juce::Slider> ("toneKnob").getValue(), 50.0);
    EXPECT_DOUBLE_EQ (control<juce::Slider> ("warmthKnob").getValue(), 30.0);
    EXPECT_DOUBLE_EQ (control<juce::Slider> ("ceilingSlider").getValue(), -1.0);
    EXPECT_TRUE (control<juce::ToggleButton> ("compOnButton").getToggleState());

    // Control to parameter.
    control<juce::Slider> ("warmthKnob").setValue (42.0, juce::sendNotificationSync);
    EXPECT_NEAR (parameter ("sat_warmth").convertFrom0to1 (parameter ("sat_warmth").getValue()), 42.0f, 1.0e-4f);
    // Going the other way, id 2 maps back to choice index 1, which is the raw value the parameter
    // now holds.
    control<juce::ComboBox> ("ratioBox").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("comp_ratio")->load(), 1.0f);
    control<juce::ToggleButton> ("toneOnButton").setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("tone_on")->load(), 0.0f);

    // Parameter to control (as from the host, on the message thread).
    setPlain ("comp_mix", 25.0f);
    // This is read straight after the host-style change, with no message pumping, so the update
    // must reach the slider synchronously on this thread.
    EXPECT_NEAR (control<juce::Slider> ("mixSlider").getValue(), 25.0, 1.0e-4);
    setPlain ("comp_sc_hpf", 120.0f);
    EXPECT_NEAR (control<juce::Slider> ("scHpfSlider").getValue(), 120.0, 1.0e-4);
    setPlain ("sat_on", 0.0f);
    EXPECT_FALSE (control<juce::ToggleButton> ("satOnButton").getToggleState());
}

TEST_F (EditorWindow, ChildrenStackFromBackToFrontInSetUpOrder)
{
    // Frames lie behind the controls they hold, and each caption in front of its control.
    const auto namesOf = [this] (juce::Component& parent) {
        // Each child is matched to a name through both access lists. A child in neither list stays
        // "(unknown)", so an extra or unregistered component fails the comparison.
        std::vector<std::string> names;
        for (auto* child : parent.getChildren())
        {
            std::string name = "(unknown)";
            for (const auto& list : { access->mainComponents(), access->detailsComponents() })
                for (const auto& [n, c] : list)
                    if (c == child)
                        name = n;
            names.push_back (name);
        }
        return names;
    };

    // The order is back to front, matching getChildren(): group frames come before the controls
    // inside them, and each label follows its control.
    const std::vector<std::string> main = {
        "grLabel",
        "grMeter",
        "eqGroup",
        "compGroup",
        "satGroup",
        "toneOnButton",
        "toneKnob",
        "toneLabel",
        "compOnButton",
        "compAmountKnob",
        "compAmountLabel",
        "compMakeKnob",
        "compMakeLabel",
        "satOnButton",
        "warmthKnob",
        "warmthLabel",
        "detailsButton",
        "detailsViewport",
    };
    const std::vector<std::string> details = {
        "detailsInGroup",
        "detailsCompGroup",
        "detailsSatGroup",
        "detailsOutGroup",
        "ratioBox",
        "ratioLabel",
        "scHpfSlider",
        "scHpfLabel",
        "mixSlider",
        "mixLabel",
        "satTypeBox",
        "satTypeLabel",
        "preOnButton",
        "outGainSlider",
        "outGainLabel",
        "limiterButton",
        "ceilingSlider",
        "ceilingLabel",
    };

    EXPECT_EQ (namesOf (*editor), main);
    EXPECT_EQ (namesOf (access->detailsContent()), details);
}

TEST_F (EditorWindow, TypedValuesReachTheParameters)
{
    struct Case
    {
        const char* slider;
        const char* id;
        const char* typed;
        float expected;
    };
    const Case cases[] = {
        { "compAmountKnob", "comp_amount", "64", 64.0f },
        { "toneKnob", "tone_tilt", "12.5", 12.5f },
        { "outGainSlider", "out_gain", "-3", -3.0f },
        { "ceilingSlider", "out_ceiling", "-2.5", -2.5f },
    };

    for (const auto& c : cases)
    {
        auto& slider = control<juce::Slider> (c.slider);
        // The slider's text box is found as its Label child; if there were several labels, the
        // last one would be used.
        juce::Label* valueBox = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                valueBox = label;

        ASSERT_NE (valueBox, nullptr) << c.slider;
        EXPECT_TRUE (valueBox->isEditable()) << c.slider;
        // Committing the text with a synchronous notification sends it through the slider's
        // text-to-value conversion and its attachment, so "-2.5" must arrive at out_ceiling as
        // -2.5.
        valueBox->setText (c.typed, juce::sendNotificationSync);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (c.id)->load(), c.expected, 1.0e-4f) << c.slider;
    }
}

TEST_F (EditorWindow, TimerFeedsTheMeterFromTheProcessor)
{
    // The processor has processed no audio, so the meter should end at this 0 once the timer runs.
    ASSERT_EQ (processor.getGainReductionDb(), 0.0f);

    access->grMeter().setGainReduction (5.0f);
    ASSERT_EQ (access->grMeter().gainReductionDb, 5.0f);

    auto& meter = access->grMeter();
    // Messages are pumped until the timer has replaced the meter's 5 with the processor's 0,
    // compared exactly; the check fails if that does not happen within the 2000 limit.
    EXPECT_TRUE (pumpMessagesUntil ([&meter] { return std::equal_to<float> {}(meter.gainReductionDb, 0.0f); },
                                    2000))
        << "the timer passed the processor's value on";
}

namespace
{
// On glibc this reports the bytes in use in ordinary blocks plus those in mmapped blocks.
// Elsewhere it walks every heap block and sums the sizes of those marked used.
size_t heapInUse()
{
#if defined(__GLIBC__)
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    // The Windows C runtime has no running total; walk its heap instead.
    _HEAPINFO entry {};
    size_t used = 0;
    while (_heapwalk (&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY)
            used += entry._size;
    return used;
#endif
}
} // namespace

// The fixture's editor is destroyed first, so every editor in this test is created and deleted
// inside the cycle lambda.
TEST_F (EditorWindow, HundredOpenCloseCyclesLeaveNothingBehind)
{
    access.reset();
    editor.reset();

    // Holding the logo keeps the image cache from dropping it half-way through the count.
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::morvelletransparent_png,
                                                       BinaryData::morvelletransparent_pngSize);

    // This counts only the cycles in which the timer visibly reset the meter; it is cleared before
    // the measured run.
    int timerRuns = 0;
    const auto cycle = [&] (int index, bool waitForTimer) {
        // createEditorIfNeeded registers the new editor as the processor's active editor; deleting
        // it directly must then clear that pointer, which is checked after the delete.
        auto* made = processor.createEditorIfNeeded();
        auto* e = dynamic_cast<MorvelleAudioProcessorEditor*> (made);
        ASSERT_NE (e, nullptr);
        ASSERT_EQ (processor.getActiveEditor(), made);

        MorvelleEditorTestAccess a (*e);
        // Odd cycles open the details, so the measured run builds and tears down both the closed
        // and the open layout.
        if (index % 2 == 1)
        {
            EXPECT_TRUE (clickDetails (a));
            EXPECT_TRUE (a.detailsOpen());
        }

        auto& meter = a.grMeter();
        meter.setGainReduction (3.0f);
        if (waitForTimer && pumpMessagesUntil ([&meter] { return std::equal_to<float> {}(meter.gainReductionDb, 0.0f); }, 2000))
            ++timerRuns;

        delete made;
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        // Pumping after the delete lets any message the dead editor posted run inside the same
        // cycle, so its allocations land in the measured window.
        pumpMessages();
    };

    // The allocator and the framework's caches settle over a few hundred cycles
    // (some 35 kB in all, then flat); only growth after that counts.
    for (int i = 0; i < 500; ++i)
        cycle (i, false);

    const auto before = heapInUse();
    // The count is taken after the warm-up, when only this test and the cache hold the logo; a
    // leaked editor would raise it.
    const auto logoReferences = logo.getReferenceCount(); // this test's and the cache's
    timerRuns = 0;

    for (int i = 0; i < 100; ++i)
        cycle (i, true);

    const auto after = heapInUse();
    EXPECT_EQ (timerRuns, 100) << "the timer ran in every cycle";
    EXPECT_EQ (logo.getReferenceCount(), logoReferences) << "every editor let go of the logo";

    // Once settled, 100 cycles move the heap by a few kilobytes at most. Anything an
    // editor could forget (a control, an attachment, an image reference) is at least
    // a hundred bytes, so 100 cycles would add more than 10 kB.
    const auto growth = after > before ? after - before : 0;
    // The limit is 100 cycles times 100 bytes, which is 10,000 bytes; growth is floored at 0, so a
    // shrinking heap passes.
    EXPECT_LT (growth, (size_t) 100 * 100) << "heap grew by " << growth << " bytes over 100 cycles";

    // No listener of a destroyed control is left on the parameters.
    for (auto* p : processor.getParameters())
    {
        // Every parameter is moved to both ends, so each one notifies its listeners; a listener
        // left behind by a deleted control would be called here.
        p->setValueNotifyingHost (1.0f);
        p->setValueNotifyingHost (0.0f);
    }
    pumpMessages();
}
