// Pad kits: every pad's settings in one ".vxkit" JSON file, and the samples copied into the
// "<kit name> samples" folder beside it, so that a kit moved with its folder still loads.
#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "panels/PanelText.h"
#include "session/AtomicFile.h"
#include "session/JsonInput.h"
#include "session/PadLoader.h"
#include "session/Prefs.h"
#include "ui/Palette.h"

#include <algorithm>

namespace vx
{

namespace
{
juce::File samplesFolderOf (const juce::File& kit)
{
    return kit.getSiblingFile (kit.getFileNameWithoutExtension() + " samples");
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

// A kit's "file" names a sample inside its samples folder, never a way out of it.
bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && name != "." && name != "..";
}

// The samples already placed by one save: a name is never given to two different sources.
struct SampleCopier
{
    juce::File folder;
    std::map<juce::String, juce::File> placed; // lower-case name -> source
    int copied = 0;

    // The name the source has in the folder: its own, or "name (2).ext" and on when a different
    // sample already holds it. A file already there with the same content is kept and counted.
    juce::String place (const juce::File& source)
    {
        if (sameFile (source.getParentDirectory(), folder))
        {
            placed[source.getFileName().toLowerCase()] = source;
            return source.getFileName(); // loaded from this folder: nothing to copy
        }
        for (int n = 1;; ++n)
        {
            const auto name = n == 1 ? source.getFileName()
                                     : source.getFileNameWithoutExtension() + " (" + juce::String (n) + ")"
                                           + source.getFileExtension();
            const auto key = name.toLowerCase();
            if (auto it = placed.find (key); it != placed.end())
            {
                if (sameFile (it->second, source))
                    return name;
                continue;
            }
            const auto destination = folder.getChildFile (name);
            if (destination.exists() && ! (destination.existsAsFile() && destination.hasIdenticalContentTo (source)))
                continue;
            if (destination.existsAsFile() || source.copyFileTo (destination))
                ++copied;
            placed[key] = source;
            return name;
        }
    }
};

// The kit's entries, or an empty result with `error` set: nothing is applied from a kit that is
// not whole.
const juce::Array<juce::var>* kitEntries (const juce::var& doc, juce::String& error)
{
    const auto* pads = doc.getDynamicObject() != nullptr && ! doc.isArray() ? doc["pads"].getArray() : nullptr;
    const auto isEntry = [] (const juce::var& e) { return e.getDynamicObject() != nullptr && ! e.isArray(); };
    if (pads == nullptr || ! std::all_of (pads->begin(), pads->begin() + juce::jmin (pads->size(), MixerEngine::kNumPads), isEntry))
    {
        error = langText ("Bukan file kit pad.", "Not a pad kit file.");
        return nullptr;
    }
    return pads;
}

juce::String textOf (const juce::var& entry, const char* key)
{
    const auto& v = entry[key];
    return v.isString() ? v.toString() : juce::String();
}
} // namespace

void MainComponent::saveKit()
{
    chooser = std::make_unique<juce::FileChooser> (langText ("Simpan kit pad", "Save pad kit"),
                                                   Prefs::userDir ("Pad Kits").getChildFile ("Kit Baru.vxkit"),
                                                   "*.vxkit");
    juce::Component::SafePointer<MainComponent> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe] (const juce::FileChooser& fc) {
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  safe->saveKitTo (fc.getResult());
                          });
}

void MainComponent::loadKit()
{
    chooser = std::make_unique<juce::FileChooser> (langText ("Muat kit pad", "Load pad kit"),
                                                   Prefs::userDir ("Pad Kits"), "*.vxkit");
    juce::Component::SafePointer<MainComponent> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc) {
                              if (safe != nullptr)
                                  safe->loadKitFrom (fc.getResult());
                          });
}

void MainComponent::saveKitTo (juce::File file)
{
    file = file.withFileExtension (".vxkit");
    SampleCopier copier { samplesFolderOf (file), {}, 0 };
    copier.folder.createDirectory();

    juce::Array<juce::var> pads;
    for (int i = 0; i < juce::jlimit (0, MixerEngine::kNumPads, engine.padCount.load()); ++i)
    {
        const auto& p = engine.pads[i];
        juce::String name;
        if (p.path.isNotEmpty() && juce::File::isAbsolutePath (p.path) && juce::File (p.path).existsAsFile())
            name = copier.place (juce::File (p.path));

        auto* o = new juce::DynamicObject();
        o->setProperty ("file", name);
        o->setProperty ("path", p.path);
        o->setProperty ("name", p.name);
        o->setProperty ("icon", p.icon);
        o->setProperty ("gain", p.gain.load());
        o->setProperty ("loop", p.loop.load());
        o->setProperty ("choke", p.choke.load());
        o->setProperty ("velocity", p.velocity.load());
        o->setProperty ("note", p.note.load());
        o->setProperty ("mode", p.mode.load());
        o->setProperty ("start", p.start.load());
        o->setProperty ("end", p.end.load());
        pads.add (juce::var (o));
    }
    auto* kit = new juce::DynamicObject();
    kit->setProperty ("velmoKit", 1);
    kit->setProperty ("padsLevel", engine.padsLevel.load());
    kit->setProperty ("pads", pads);

    if (! writeFileAtomically (file, juce::JSON::toString (juce::var (kit)), 0644))
    {
        setStatus (langText ("Kit gagal disimpan: ", "Kit could not be saved: ") + file.getFullPathName(), Col::red);
        return;
    }
    setStatus (langText ("Kit disimpan: ", "Kit saved: ") + file.getFileName() + " (" + juce::String (copier.copied)
                   + langText (" sampel disalin)", " samples copied)"),
               Col::green);
}

void MainComponent::loadKitFrom (const juce::File& file)
{
    if (! file.existsAsFile())
        return; // cancelled, gone, or a folder

    juce::var doc;
    auto error = readJsonFileBounded (file, doc);
    const auto* entries = error.isEmpty() ? kitEntries (doc, error) : nullptr;
    if (entries == nullptr)
    {
        setStatus (error, Col::red);
        return;
    }

    // Their pads are about to change under them; a learn waits for an editor that is gone.
    padEditors.clear();
    padLearnIndex = -1;

    const int n = juce::jmin (entries->size(), MixerEngine::kNumPads);
    engine.padCount = juce::jlimit (1, MixerEngine::kNumPads, entries->size());
    const auto folder = samplesFolderOf (file);
    int loaded = 0, missing = 0;
    for (int i = 0; i < n; ++i)
    {
        const auto& e = entries->getReference (i);
        const auto name = textOf (e, "file");
        const auto path = textOf (e, "path");
        if (name.isEmpty() && path.isEmpty())
        {
            engine.emptyPad (i);
        }
        else
        {
            juce::File sample;
            if (isPlainName (name) && folder.getChildFile (name).existsAsFile())
                sample = folder.getChildFile (name);
            else if (juce::File::isAbsolutePath (path))
                sample = juce::File (path);
            if (sample.existsAsFile() && loadPadFile (engine, i, sample).isEmpty())
                ++loaded;
            else
                ++missing; // the pad keeps its sound and takes the settings below
        }
        readPadSettings (engine, i, e);
        // A region that ends before it starts would play nothing: the whole sound instead.
        auto& p = engine.pads[i];
        if (p.start.load() > p.end.load())
        {
            p.start = 0.0f;
            p.end = 1.0f;
        }
    }
    if (doc.getDynamicObject()->hasProperty ("padsLevel"))
        engine.padsLevel = readPadsLevel (doc, engine.padsLevel.load());

    refreshPads();
    notifyChanged();
    auto text = langText ("Kit dimuat: ", "Kit loaded: ") + file.getFileNameWithoutExtension() + " - "
                + juce::String (loaded) + " pad";
    if (missing > 0)
        text << ", " << missing << langText (" file hilang", " files missing");
    setStatus (text, missing > 0 ? Col::accent : Col::green);
}

} // namespace vx
