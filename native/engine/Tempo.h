#pragma once
// Tempo of the programme from the master output's onset values: an autocorrelation of the last
// 1024 onset frames, weighted toward 120 BPM. Message thread only.

#include "engine/Feeds.h"

namespace vx
{

class TempoDetector
{
public:
    static constexpr int kHistory = 1024;

    // Drains the onset ring into the history and re-estimates when due (6 s of onsets held and
    // a second of new ones since the last estimate). True when an estimate was made.
    bool pull (OnsetRing& ring, double onsetFrameRate);
    bool pull (OnsetFeed& feed) { return pull (feed.ring, feed.frameRate.load()); }

    int historySize() const noexcept { return filled; }
    double frameRate() const noexcept { return rate; }

    float bpm = 0.0f;
    float confidence = 0.0f; // 0 .. 1

private:
    void estimate();

    float history[kHistory] {};
    int writeIndex = 0, filled = 0;
    int framesSinceEstimate = 0;
    double rate = 48000.0 / OnsetFeed::kFrame;
};

} // namespace vx
