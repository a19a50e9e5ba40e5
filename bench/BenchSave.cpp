// What a project save costs per MB at about 0.1, 1 and 10 MB: the document taken on the message
// thread, and the text made and written (with the backup of the previous file) by the writer.
// The time per MB must not grow with the size.
//
// `bench_save --write-project=FILE --megabytes=N` writes such a project of about N MB to FILE
// and ends, for trying the console with a large project.
#include <benchmark/benchmark.h>

#include "session/Session.h"

#include <cstdio>
#include <memory>

namespace
{
// A mixer grown channel by channel (every insert slot in use) and then scene by scene until its
// document text reaches `bytes`.
struct Project
{
    vx::MixerEngine engine;
    vx::Session session { engine };

    explicit Project (std::size_t bytes)
    {
        session.writeExternal = false;
        engine.numChannels = 1;
        for (int c = 0; c < vx::MixerEngine::kMaxChannels; ++c)
            for (int s = 0; s < vx::MixerEngine::kNumInserts; ++s)
                engine.channel (c).inserts[s].type = 8 + (c * vx::MixerEngine::kNumInserts + s) % 40;
        while (size() < bytes)
        {
            if (engine.numChannels.load() < vx::MixerEngine::kMaxChannels)
                engine.numChannels = engine.numChannels.load() + 1;
            else
                session.addScene ("Scene " + juce::String (session.scenes.size() + 1));
        }
    }

    std::size_t size() const { return vx::Session::documentText (session.toVar (true)).getNumBytesAsUTF8(); }
};

juce::File benchFolder()
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vx-bench-save");
    dir.createDirectory();
    return dir;
}

// Seconds per MB of the document text, as a counter the report prints beside the time.
void perMegabyte (benchmark::State& state, std::size_t bytes)
{
    state.counters["per_MB"] = benchmark::Counter ((double) bytes / (1024.0 * 1024.0),
                                                   benchmark::Counter::kIsIterationInvariantRate
                                                       | benchmark::Counter::kInvert);
    state.counters["MB"] = (double) bytes / (1024.0 * 1024.0);
}

std::size_t targetBytes (const benchmark::State& state) { return (std::size_t) state.range (0) * 1024 * 1024 / 10; }

// The writer thread's part: text with "\r\n" line ends, the backup of the previous file, the write.
void SaveWrite (benchmark::State& state)
{
    Project project (targetBytes (state));
    const auto document = project.session.toVar (true);
    const auto file = benchFolder().getChildFile ("native-state.json");
    const auto backup = benchFolder().getChildFile ("native-state.json.bak");
    vx::Session::writeDocument (file, document, backup);
    for (auto _ : state)
        if (const auto error = vx::Session::writeDocument (file, document, backup); error.isNotEmpty())
            state.SkipWithError (error.toRawUTF8());
    perMegabyte (state, (std::size_t) file.getSize());
}

// The message thread's part: the document, detached from the live state.
void SaveDocument (benchmark::State& state)
{
    Project project (targetBytes (state));
    for (auto _ : state)
        benchmark::DoNotOptimize (project.session.documentToSave());
    perMegabyte (state, project.size());
}
} // namespace

// Arguments are tenths of a MB.
BENCHMARK (SaveWrite)->Arg (1)->Arg (10)->Arg (100)->Unit (benchmark::kMillisecond);
BENCHMARK (SaveDocument)->Arg (1)->Arg (10)->Arg (100)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::String target;
    double megabytes = 7.0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg.startsWith ("--write-project="))
            target = arg.fromFirstOccurrenceOf ("=", false, false);
        else if (arg.startsWith ("--megabytes="))
            megabytes = arg.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
    }
    if (target.isNotEmpty())
    {
        Project project ((std::size_t) (megabytes * 1024 * 1024));
        const auto error = vx::Session::writeDocument (juce::File (target), project.session.toVar (true), {});
        std::fprintf (stderr, "%s\n", error.isEmpty() ? "written" : error.toRawUTF8());
        return error.isEmpty() ? 0 : 1;
    }
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
