// Effect presets: the name dialog, the file it writes, the list and what loading a file does to
// the slot, damaged files included.
#include "panels/EffectEditorFixture.h"
#include "panels/EffectPresets.h"
#include "ui/Mouse.h"

#include <cmath>

using namespace vx;
using vxtest::EditorFixture;

namespace
{
// Follows a preset from the name dialog through the JSON file and the list back into a slot. Files
// are written under the fixture's own home folder, either by the dialog or directly by a test that
// needs particular or damaged content. A file has to exist before the editor is built or its list
// refreshed, because choosing works on the list's entries. Loading is judged by the slot's eight
// values, the controls and the `changes` count.
struct EffectPresetsTest : EditorFixture
{
    juce::File folderOf (const char* key) const
    {
        // The path is spelled out here independently of presetDir(), so the tests can check the
        // editor's own folder against it.
        return home.home().getChildFile ("Music/Velmo Vorid/FX Presets").getChildFile (key);
    }

    // Opens the dialog, types `name` into its field and presses `button`.
    void saveThroughDialog (EffectEditor& e, const juce::String& name, const juce::String& button = "OK")
    {
        e.askSavePreset();
        auto* dialog = openDialog();
        // A fatal assertion leaves only this helper; the calling test continues and fails at its
        // own checks.
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name);
        auto* b = dialogButton (*dialog, button);
        ASSERT_NE (b, nullptr) << button;
        vxtest::click (*b);
        // The dialog closes through the message loop, not inside the click. Without waiting, the
        // next openDialog() could still find this one.
        vxtest::pumpUntil ([] { return openDialog() == nullptr; }, 2000);
    }

    // Chooses the list's item `name` as the user would: the box's change handler loads it.
    static void choose (EffectEditor& e, const juce::String& name)
    {
        // Returns as soon as the name is found, so the failure below is reached only when the list
        // lacks it. The synchronous notification means the file has been loaded when this returns.
        for (int i = 0; i < e.presetBox.getNumItems(); ++i)
            if (e.presetBox.getItemText (i) == name)
                return e.presetBox.setSelectedItemIndex (i, juce::sendNotificationSync);
        ADD_FAILURE() << "no preset " << name;
    }
};
} // namespace

TEST_F (EffectPresetsTest, SavingWritesTheEightValuesUnderTheTrimmedName)
{
    Prefs::get().lang = 1;
    auto& slot = slotWith (30);
    // The plate has six parameters, so the last two values belong to none and must be saved all
    // the same. The numbers are exact in binary, which allows an exact comparison after the trip
    // through text.
    const float values[] = { 3.5f, 40.0f, 10.0f, 55.0f, 1.0f, 33.0f, 0.25f, -7.0f };
    for (int i = 0; i < 8; ++i)
        slot.params[i] = values[i];
    auto e = editorOn (slot);
    EXPECT_EQ (e->presetDir(), folderOf ("plate"));
    EXPECT_FALSE (e->presetDir().exists()) << "the folder is made by the first save";
    EXPECT_EQ (e->presetBox.getNumItems(), 0);
    EXPECT_EQ (e->presetBox.getTextWhenNothingSelected(), "(none yet)");

    e->askSavePreset();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save effect preset");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "") << "starts empty while \"(none yet)\" shows";
    ASSERT_NE (dialogButton (*dialog, "OK"), nullptr);
    ASSERT_NE (dialogButton (*dialog, "Cancel"), nullptr);
    dialog->getTextEditor ("name")->setText ("  Vocal Room  ");
    vxtest::click (*dialogButton (*dialog, "OK"));
    vxtest::pumpUntil ([] { return openDialog() == nullptr; }, 2000);

    const auto file = folderOf ("plate").getChildFile ("Vocal Room.json");
    ASSERT_TRUE (file.existsAsFile());
    // Read as raw bytes, because JUCE's text reading would consume a byte-order mark and hide it
    // from the check below.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_EQ (text[0], '{') << "no byte-order mark";
    EXPECT_GT (text.indexOf ("\r\n"), 0) << "indented over several lines";
    // With each \r\n pair removed, a remaining \n would be a line ending without its \r.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in \\r\\n";

    juce::var parsed = juce::JSON::parse (text);
    EXPECT_EQ (parsed["effect"].toString(), "plate");
    const auto* params = parsed["params"].getArray();
    ASSERT_NE (params, nullptr);
    ASSERT_EQ (params->size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ ((double) (*params)[i], (double) values[i]) << i;
    // The first quotation mark in the file opens "effect", so that key comes first.
    EXPECT_EQ (juce::String (text).indexOf ("\"effect\""), juce::String (text).indexOf ("\""));

    // The list holds it and shows it; with nothing selected it asks for a choice.
    ASSERT_EQ (e->presetBox.getNumItems(), 1);
    EXPECT_EQ (e->presetBox.getItemText (0), "Vocal Room");
    EXPECT_EQ (e->presetBox.getText(), "Vocal Room");
    EXPECT_EQ (e->presetBox.getTextWhenNothingSelected(), "choose preset...");
    EXPECT_FLOAT_EQ (slot.params[0].load(), 3.5f) << "saving changes nothing in the slot";

    // A new dialog offers the shown name, so saving again overwrites it.
    e->askSavePreset();
    ASSERT_NE (openDialog(), nullptr);
    EXPECT_EQ (openDialog()->getTextEditorContents ("name"), "Vocal Room");
    // Closed without saving, so that no open dialog is left behind for the next test.
    vxtest::click (*dialogButton (*openDialog(), "Cancel"));
    vxtest::pumpUntil ([] { return openDialog() == nullptr; }, 2000);
}

TEST_F (EffectPresetsTest, CancelABlankNameOrNothingLegalWritesNothing)
{
    auto e = editorOn (slotWith (13));
    // The language is not set in this test, so the button has its Indonesian label.
    saveThroughDialog (*e, "Kept", "Batal");
    saveThroughDialog (*e, "   ");
    // Only spaces are left once the forbidden characters are dropped, so this counts as a blank
    // name.
    saveThroughDialog (*e, " /?* ");
    // A rejected name must not even create the folder.
    EXPECT_FALSE (folderOf ("compsc").exists());
    EXPECT_EQ (e->presetBox.getNumItems(), 0);
    EXPECT_EQ (e->presetBox.getTextWhenNothingSelected(), "(belum ada)");

    // Characters a file name may not hold are dropped, not the preset.
    saveThroughDialog (*e, "Talk: a/b ");
    // The colon and slash are dropped and the trailing space trimmed: "Talk: a/b " becomes "Talk
    // ab".
    EXPECT_TRUE (folderOf ("compsc").getChildFile ("Talk ab.json").existsAsFile());
    EXPECT_EQ (e->presetBox.getText(), "Talk ab");
    EXPECT_EQ (e->presetBox.getTextWhenNothingSelected(), "pilih preset...");
}

TEST_F (EffectPresetsTest, TheListHoldsThePlainJsonFilesInNameOrder)
{
    const auto folder = folderOf ("gate");
    folder.createDirectory();
    for (const char* name : { "b.json", "A.json", "Z.json", "notes.txt" })
        folder.getChildFile (name).replaceWithText ("{}");
    // A folder whose name ends in .json must not be listed, nor a file inside a subfolder.
    folder.getChildFile ("folder.json").createDirectory();
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/deep.json").replaceWithText ("{}");

    auto e = editorOn (slotWith (49));
    juce::StringArray shown;
    for (int i = 0; i < e->presetBox.getNumItems(); ++i)
    {
        shown.add (e->presetBox.getItemText (i));
        EXPECT_EQ (e->presetBox.getItemId (i), i + 1);
    }
    // The order is by character code: "Z" comes before "b", where an order that ignored case would
    // give A, b, Z.
    EXPECT_EQ (shown, juce::StringArray ({ "A", "Z", "b" }));
    // Building the list selects nothing, so opening an editor never loads a preset.
    EXPECT_EQ (e->presetBox.getSelectedId(), 0);
}

TEST_F (EffectPresetsTest, LoadingAFileStoresItsNumbersThroughTheSlotsRanges)
{
    // The plate: DECAY 0.3..10, PREDELAY 0..200, DAMPING, SHIMMER 0..100, FREEZE 0..1,
    // MIX 0..100; slots 6 and 7 lie beyond its parameters.
    const float before[] = { 2.0f, 10.0f, 20.0f, 30.0f, 0.0f, 50.0f, 6.0f, 7.0f };
    struct Case
    {
        const char* name;
        const char* json;
        float after[8];
    };
    // Entries are matched by position. In the compsc row, -20 is raised to DECAY's 0.3 and 150
    // lowered to SHIMMER's 100, while 0 and 1000 go into slots 6 and 7 unchanged, as no range
    // applies there. Skipped elements still take up their place: 44 is the fourth entry and lands
    // in slot 3, 61 the seventh and lands in slot 6. Entries after the eighth are ignored.
    const Case cases[] = {
        { "three entries set 0 to 2", R"({"params": [1.5, 100, 60]})", { 1.5f, 100, 60, 30, 0, 50, 6, 7 } },
        { "twelve entries set 0 to 7",
          R"({"effect": "plate", "params": [1, 2, 3, 4, 1, 6, 70.5, -8, 9, 10, 11, 12]})",
          { 1, 2, 3, 4, 1, 6, 70.5f, -8 } },
        { "another type's numbers, limited to this type's ranges",
          R"({"effect": "compsc", "params": [-20, 4, 8, 150, 0, 6, 0, 1000]})", { 0.3f, 4, 8, 100, 0, 6, 0, 1000 } },
        { "elements that are not numbers are skipped",
          R"({"params": ["5", true, null, 44, {"a": 1}, [2], 61]})", { 2, 10, 20, 44, 0, 50, 61, 7 } },
        { "a number beyond any float keeps the stored value or is limited",
          R"({"params": [1e999, 1e300, -1e300, 12]})", { 2, 200, 0, 12, 0, 50, 6, 7 } },
        { "no params", R"({"effect": "plate"})", { 2, 10, 20, 30, 0, 50, 6, 7 } },
        { "params not an array", R"({"params": {"0": 5}})", { 2, 10, 20, 30, 0, 50, 6, 7 } },
        { "an array at the top", R"([1, 2, 3])", { 2, 10, 20, 30, 0, 50, 6, 7 } },
        { "not JSON", "Vocal Room\r\n", { 2, 10, 20, 30, 0, 50, 6, 7 } },
        { "empty", "", { 2, 10, 20, 30, 0, 50, 6, 7 } },
    };

    auto& slot = slotWith (30);
    auto e = editorOn (slot);
    e->presetDir().createDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from the same values, so a case that loads nothing can be told from one
        // that does.
        for (int i = 0; i < 8; ++i)
            slot.params[i] = before[i];
        // The slot was written directly, so the controls are brought into line before the load is
        // tested.
        e->syncControls();
        e->presetDir().getChildFile ("Test.json").replaceWithText (c.json);
        // Every case uses the same name. The box notifies only on a change, so the refresh must
        // leave "Test" unselected for the next choice to load it.
        e->refreshPresets();
        // Cleared after the preparation, so only the choice itself is counted.
        changes = 0;

        choose (*e, "Test");
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ (slot.params[i].load(), c.after[i]) << i;
        EXPECT_EQ (changes, 1) << "one report, loaded or not";
        // The controls show the slot again.
        EXPECT_FLOAT_EQ ((float) e->knobs[0]->slider.getValue(), slot.params[0].load());
        EXPECT_EQ (e->knobs[0]->valueLabel.getText(), EffectEditor::formatValue (fxRow (30).params[0], slot.params[0]));
        auto* freeze = dynamic_cast<EffectEditor::ToggleBox*> (e->controls[4]);
        ASSERT_NE (freeze, nullptr);
        EXPECT_EQ (freeze->toggle.getToggleState(), slot.params[4].load() >= 0.5f);
    }
}

TEST_F (EffectPresetsTest, AMissingFileChangesNothingButStillResyncs)
{
    auto& slot = slotWith (31);
    auto e = editorOn (slot);
    e->presetDir().createDirectory();
    e->presetDir().getChildFile ("Gone.json").replaceWithText (R"({"params": [2, 5]})");
    e->refreshPresets();
    // Deleted after the list was read, so the entry is still offered although its file is gone.
    e->presetDir().getChildFile ("Gone.json").deleteFile();
    slot.params[0] = 3.0f; // changed elsewhere: the TYPE combo still shows the old choice
    auto* typeBox = dynamic_cast<EffectEditor::ChoiceBox*> (e->controls[0]);
    ASSERT_NE (typeBox, nullptr);
    EXPECT_EQ (typeBox->combo.getSelectedId(), 1);

    choose (*e, "Gone");
    // Neither the 2 from the deleted file nor the combo's old choice replaces the stored 3.
    EXPECT_FLOAT_EQ (slot.params[0].load(), 3.0f);
    EXPECT_FLOAT_EQ (slot.params[1].load(), fxRow (31).params[1].def);
    // Value 3 is shown as id 4: the controls are synchronised from the slot even though nothing
    // was loaded.
    EXPECT_EQ (typeBox->combo.getSelectedId(), 4);
    EXPECT_EQ (changes, 1);
}

TEST_F (EffectPresetsTest, ASavedPresetLoadsIntoAnotherSlotOfTheSameType)
{
    auto& a = slotWith (13, 0, 0);
    auto& b = slotWith (13, 1, 0);
    a.params[0] = -33.0f;
    a.params[6] = 70.0f;
    auto first = editorOn (a);
    saveThroughDialog (*first, "Squash");

    // Built after the save, because the editor reads the folder's files when it is created.
    auto second = editorOn (b);
    EXPECT_EQ (second->presetBox.getNumItems(), 1);
    choose (*second, "Squash");
    // All eight values are compared, including the one beyond the seven parameters of this type.
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (b.params[i].load(), a.params[i].load()) << i;
    EXPECT_EQ (second->knobs[0]->valueLabel.getText(), "-33 dB");
}
