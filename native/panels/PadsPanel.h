#pragma once
// The sample-pad console: a grid of the engine's pads that play when clicked, a toolbar and,
// left of the grid, the sound library the pads take their sounds from. The panel keeps no pad
// state of its own: sound, name, icon, mode and trim live in the engine's pads and are read at
// paint time. It has no timer; its owner repaints the pads while they are shown.
#include "engine/MixerEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vx
{

class PadsPanel : public juce::Component, public juce::DragAndDropContainer, public juce::ListBoxModel
{
public:
    // One pad of the grid: shows engine pad `index` and takes the library's drops.
    class Pad : public juce::Component, public juce::DragAndDropTarget
    {
    public:
        Pad (PadsPanel& owner, int index);
        ~Pad() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        bool isInterestedInDragSource (const SourceDetails&) override;
        void itemDragEnter (const SourceDetails&) override;
        void itemDragExit (const SourceDetails&) override;
        void itemDropped (const SourceDetails&) override;

        PadsPanel& panel;
        const int index;
        const juce::Colour colour;
        juce::TextButton editButton { "E" };
        bool dropHover = false;
    };

    explicit PadsPanel (MixerEngine& engine);
    ~PadsPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The library list.
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    // Makes one pad component per pad in use (kept while the count stays) and repaints them.
    void rebuildPads();
    // The library rows: SoundLib::all() under the selected filter.
    void refreshLibrary();
    // "+ SUARA": copies audio files the operator chooses into the user sound folder.
    void importSounds();
    // The chooser's completion: the copies, then the own-sounds filter. Also for an empty result.
    void importChosen (const juce::Array<juce::File>& chosen);

    // Puts a sound file on a pad; a missing file, a folder, a pad out of range or audio that
    // cannot be used leaves the pad as it was, silently.
    void assign (int pad, const juce::File& file);

    // The pad's context menu, shown asynchronously at the pad. Its two halves apart: the menu
    // with the sound files its ids 1000 + k refer to, and the handler of a result, which does
    // nothing once the panel is gone.
    struct PadMenu
    {
        juce::PopupMenu menu;
        juce::Array<juce::File> files;
    };
    void showPadMenu (int pad);
    PadMenu buildPadMenu (int pad) const;
    static void padMenuChosen (juce::Component::SafePointer<PadsPanel> panel, int pad,
                               const juce::Array<juce::File>& files, int result);
    static constexpr int kSoundIdBase = 1000;
    enum MenuId { pickFileId = 2, iconId = 3, editId = 4, emptyId = 5 };

    // The toolbar's actions.
    void addPad();
    void removeLastPad();
    void stopAll();

    // Pad rectangles of the grid over `area` for n pads.
    static std::vector<juce::Rectangle<int>> gridLayout (juce::Rectangle<int> area, int n, bool compact);
    // The marks line of a pad: choke group, note, mode and loop; empty when it has none.
    static juce::String marksText (const MixerEngine::Pad&);
    // The pad colour of an index.
    static juce::Colour padColour (int index);
    // The library filter's ids.
    enum Filter { allSounds = 1, favourites = 2, builtIn = 3, mine = 4 };

    std::function<void (int)> onPickFile;
    std::function<void (int)> onEditPad;
    std::function<void()> onHide;
    std::function<void()> onSaveKit, onLoadKit, onPin;
    std::function<void()> onChanged;

    MixerEngine& engine;
    juce::OwnedArray<Pad> pads;
    juce::Label title;
    juce::Slider level;
    juce::TextButton addButton { "+" }, removeButton { "-" }, stopButton { "STOP" }, saveKitButton { "SAVE KIT" },
        loadKitButton { "LOAD KIT" }, pinButton { "PIN" }, importButton { "+ SUARA" };
    juce::ComboBox filter;
    juce::ListBox list;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Array<juce::File> library;
    juce::Rectangle<int> libraryArea;
    bool compact = false;

private:
    // Repaints the pad, runs the model-changed hook and onChanged: after every pad edit.
    void padChanged (int pad);
    // The model-changed hook and onChanged after a change of the pad count.
    void countChanged();
    void buildToolbar();
    void buildLibrary();
    void layoutToolbar (juce::Rectangle<int> row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadsPanel)
};

} // namespace vx
