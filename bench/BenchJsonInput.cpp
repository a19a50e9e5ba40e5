// What reading outside JSON costs at the reader's limits: the largest shapes it still reads
// (500 members in each object, a million values) and texts it refuses, beside a real 7 MB
// project. Every one must finish well within a second.
#include <benchmark/benchmark.h>

#include "session/JsonInput.h"

#include <sys/resource.h>

namespace
{
juce::String objects (int count, int members, bool distinctAcrossObjects)
{
    juce::MemoryOutputStream out;
    out << "[";
    for (int o = 0; o < count; ++o)
    {
        out << (o > 0 ? ",{" : "{");
        for (int i = 0; i < members; ++i)
            out << (i > 0 ? "," : "") << "\"k" << (distinctAcrossObjects ? o * members + i : i) << "\":" << i;
        out << "}";
    }
    out << "]";
    return out.toString();
}

juce::String repeated (const char* piece, int count)
{
    return "[" + juce::String::repeatedString (juce::String (piece) + ",", count - 1) + piece + "]";
}

void read (benchmark::State& state, const juce::String& text, bool accepted)
{
    for (auto _ : state)
    {
        juce::var result;
        if (vx::parseJsonBounded (text, result).isEmpty() != accepted)
            state.SkipWithError ("read or refused against expectation");
        benchmark::DoNotOptimize (result);
    }
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    state.counters["MB_text"] = (double) text.getNumBytesAsUTF8() / (1024.0 * 1024.0);
    state.counters["MB_peak_rss"] = (double) usage.ru_maxrss / 1024.0;
}

} // namespace

BENCHMARK_CAPTURE (read, accepted_1990_objects_of_500_members, objects (1990, 500, false), true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (read, accepted_19000_objects_of_50_members, objects (19000, 50, false), true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (read, accepted_999999_empty_objects, repeated ("{}", 999999), true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (read, accepted_10000_distinct_keys, objects (20, 500, true), true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (read, refused_200000_keys_in_one_object, objects (1, 200000, true), false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (read, refused_2000000_empty_objects, repeated ("{}", 2000000), false)->Unit (benchmark::kMillisecond);
