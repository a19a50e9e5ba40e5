#include "effects/FxRepair.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;

// 1..8 from a HARMONICS / NOTCHES control.
int countParam (float x) noexcept
{
    const int h = std::min (nearestEven (x), 8);
    return h < 2 ? 1 : h;
}

void fillHann (std::vector<float>& w)
{
    const int n = (int) w.size();
    for (int k = 0; k < n; ++k)
        w[(size_t) k] = (float) (0.5 - 0.5 * std::cos (kTwoPi * k / n));
}
} // namespace

//==============================================================================
StereoStft::StereoStft()
    : fft (std::make_unique<RealFft> (kOrder)),
      window ((size_t) kSize), inL ((size_t) kSize), inR ((size_t) kSize),
      outL ((size_t) kSize), outR ((size_t) kSize), frameL ((size_t) kSize * 2), frameR ((size_t) kSize * 2)
{
    fillHann (window);
}

void StereoStft::reset()
{
    clear();
    fillHann (window);
}

void StereoStft::clear() noexcept
{
    for (auto* v : { &inL, &inR, &outL, &outR, &frameL, &frameR })
        std::fill (v->begin(), v->end(), 0.0f);
    pos = 0;
    hop = 0;
}

//==============================================================================
FxDenoise::FxDenoise()
    : noise ((size_t) StereoStft::kBins), gains ((size_t) StereoStft::kBins, 1.0f), mag ((size_t) StereoStft::kBins),
      slow ((size_t) StereoStft::kBins), fast ((size_t) StereoStft::kBins)
{
}

void FxDenoise::prepare (double sampleRate, int)
{
    sr = sampleRate;
    stft.reset();
    reset();
}

void FxDenoise::reset() noexcept
{
    stft.clear();
    for (auto* v : { &noise, &mag, &slow, &fast })
        std::fill (v->begin(), v->end(), 0.0f);
    std::fill (gains.begin(), gains.end(), 1.0f);
    started = false;
    warmFrames = 0;
}

float FxDenoise::processFrame (const float* p)
{
    constexpr int N = StereoStft::kSize;
    constexpr int B = StereoStft::kBins;
    auto& s = stft;
    const float* w = s.window.data();
    float* fl = s.frameL.data();
    float* fr = s.frameR.data();

    // Oldest sample first: the ring position is where the next sample will go.
    for (int k = 0; k < N; ++k)
    {
        const int j = (s.pos + k) & (N - 1);
        fl[k] = s.inL[(size_t) j] * w[k];
        fr[k] = s.inR[(size_t) j] * w[k];
    }
    std::fill (fl + N, fl + 2 * N, 0.0f);
    std::fill (fr + N, fr + 2 * N, 0.0f);
    s.fft->forward (fl);
    s.fft->forward (fr);

    for (int k = 0; k < B; ++k)
    {
        const float re = fl[2 * k] + fr[2 * k], im = fl[2 * k + 1] + fr[2 * k + 1];
        mag[(size_t) k] = 0.5f * std::sqrt (re * re + im * im);
    }

    // Noise floor: follows a falling level quickly and a rising one at most 3 dB per second,
    // so speech does not pull it up. Because it rises so slowly it must not start from a
    // window that is still partly empty, nor from digital silence (a floor of zero would never
    // rise again): until a full window of signal has been seen it is seeded from every frame,
    // and digital silence starts the seeding over.
    bool silent = true;
    for (int k = 0; k < B && silent; ++k)
        silent = mag[(size_t) k] == 0.0f;
    if (silent)
    {
        started = false;
        warmFrames = 0;
    }
    if (! started)
    {
        for (int k = 0; k < B; ++k)
        {
            slow[(size_t) k] = mag[(size_t) k];
            noise[(size_t) k] = 1.4f * mag[(size_t) k];
        }
        if (! silent && ++warmFrames >= N / StereoStft::kHop)
            started = true;
    }
    else
    {
        const float u = (float) std::pow (10.0, 0.15 * StereoStft::kHop / sr);
        for (int k = 0; k < B; ++k)
        {
            slow[(size_t) k] = 0.8f * slow[(size_t) k] + 0.2f * mag[(size_t) k];
            const float h = 1.4f * slow[(size_t) k];
            float& nk = noise[(size_t) k];
            nk = nk > h ? nk + 0.3f * (h - nk) : std::min (nk * u, h);
        }
    }

    const float over = 1.0f + 3.0f * p[1] / 100.0f;
    const float keep = 0.3f + 0.65f * p[2] / 100.0f;
    const float floorGain = redToGain (p[0]);
    for (int k = 0; k < B; ++k)
    {
        fast[(size_t) k] = 0.5f * fast[(size_t) k] + 0.5f * mag[(size_t) k];
        const float ref = std::max (std::min (1.5f * mag[(size_t) k], fast[(size_t) k]), 1.0e-9f);
        const float r = noise[(size_t) k] * over / ref;
        const float g = std::max (std::sqrt (std::max (1.0f - r * r, 0.0f)), floorGain);
        float& gk = gains[(size_t) k];
        gk = gk < g ? gk + 0.7f * (g - gk) : keep * gk + (1.0f - keep) * g;
    }

    // A three-bin smoothing of the gains keeps isolated bins from ringing.
    double sum = 0.0;
    for (int k = 0; k < B; ++k)
    {
        const float a = (k == 0 || k == B - 1)
                            ? gains[(size_t) k]
                            : 0.25f * gains[(size_t) k - 1] + 0.5f * gains[(size_t) k] + 0.25f * gains[(size_t) k + 1];
        fl[2 * k] *= a;
        fl[2 * k + 1] *= a;
        fr[2 * k] *= a;
        fr[2 * k + 1] *= a;
        sum += a;
    }

    s.fft->inverse (fl);
    s.fft->inverse (fr);

    // Squared Hann windows at 75 % overlap add up to 1.5.
    constexpr float olaScale = 2.0f / 3.0f;
    for (int k = 0; k < N; ++k)
    {
        const int j = (s.pos + k) & (N - 1);
        const float g = w[k] * olaScale;
        s.outL[(size_t) j] += fl[k] * g;
        s.outR[(size_t) j] += fr[k] * g;
    }
    return -toDb ((float) (sum / B));
}

void FxDenoise::process (float* left, float* right, int n, const float* params, const float*, const float*,
                         const FxContext&)
{
    constexpr int N = StereoStft::kSize;
    auto& s = stft;
    bool framed = false;
    float reduction = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const size_t p = (size_t) s.pos;
        s.inL[p] = left[i];
        s.inR[p] = right[i];
        left[i] = s.outL[p];
        right[i] = s.outR[p];
        s.outL[p] = 0.0f;
        s.outR[p] = 0.0f;
        s.pos = (s.pos + 1) & (N - 1);

        if (s.hop == StereoStft::kHop - 1)
        {
            s.hop = 0;
            reduction = processFrame (params);
            framed = true;
        }
        else
        {
            ++s.hop;
        }
    }
    if (framed)
        setReadout (reduction);
}

// One analysis window of 1024 samples.
int FxDenoise::latency() const { return StereoStft::kSize; }

//==============================================================================
void FxHum::prepare (double sampleRate, int)
{
    sr = sampleRate;
    det50.set (Biquad::BandPass, sr, 50.0, 0.0, 8.0);
    det60.set (Biquad::BandPass, sr, 60.0, 0.0, 8.0);
    reset();
}

void FxHum::reset() noexcept
{
    for (auto& f : notch)
        f.clearState();
    // NaN energies would lock the Auto mode on 50 Hz for good.
    det50.clearState();
    det60.clearState();
    e50 = e60 = 0.0;
    stored = {};
}

void FxHum::process (float* left, float* right, int n, const float* p, const float*, const float*,
                     const FxContext&)
{
    const int mode = nearestEven (p[0]);
    if (mode == 0)
    {
        for (int i = 0; i < n; ++i)
        {
            const float m = (left[i] + right[i]) * 0.5f;
            const double y50 = det50.process (m, 0);
            const double y60 = det60.process (m, 0);
            e50 = 0.9999 * e50 + y50 * y50;
            e60 = 0.9999 * e60 + y60 * y60;
        }
        mains = e60 > 1.5 * e50 ? 60.0f : 50.0f;
    }
    else
    {
        mains = mode == 1 ? 50.0f : 60.0f;
    }

    const int h = countParam (p[1]);
    const NotchSetting setting { h, nearestEven (p[2]), nearestEven (p[3]), mains };
    if (! (setting == stored))
    {
        stored = setting;
        const double depth = p[2];
        const double q = std::max (p[3], 0.1f); // a Q of 0 would make the section undefined
        const double nyquistGuard = 0.45 * sr;
        for (int i = 0; i < 8; ++i)
        {
            const double f = (i + 1) * (double) mains;
            if (i < h && nyquistGuard > f)
                notch[i].set (Biquad::Peak, sr, f, i == 0 ? -depth : -0.8 * depth, q);
            else
                notch[i].makeIdentity();
        }
    }

    for (int k = 0; k < h; ++k)
        notch[k].processBlock (left, right, n);

    setReadout (mains);
}

//==============================================================================
void FxDeplosive::prepare (double sampleRate, int)
{
    sr = sampleRate;
    // The two envelopes run on across a prepare.
    lowPass.clearState();
    lowGain = 1.0f;
    clickAvg = 0.0f;
    clickCount = 0;
    prevL = prevR = prev2L = prev2R = 0.0f;
}

void FxDeplosive::reset() noexcept
{
    lowPass.clearState();
    lowGain = 1.0f;
    clickAvg = 0.0f;
    clickCount = 0;
    prevL = prevR = prev2L = prev2R = 0.0f;
    // Unlike a prepare, the envelopes go back to rest too: after a non-finite sample they are
    // NaN, and a NaN low envelope would never again exceed the plosive threshold.
    lowEnv = highEnv = 0.0f;
}

void FxDeplosive::process (float* left, float* right, int n, const float* p, const float*, const float*,
                           const FxContext&)
{
    lowPass.set (Biquad::LowPass, sr, p[1], 0.0, 0.707);
    const float fsr = (float) sr;
    const float A = std::exp (-1.0f / (0.0005f * fsr));
    const float B = std::exp (-1.0f / (0.06f * fsr));
    const float C = std::exp (-1.0f / (0.04f * fsr));
    const float amount = p[0] / 100.0f;
    const bool clickOn = p[2] > 0.0f;
    const float clickFactor = 12.0f - 8.0f * p[2] / 100.0f;
    float m = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float inL = left[i], inR = right[i];
        const float lowL = lowPass.process (inL, 0);
        const float lowR = lowPass.process (inR, 1);

        const float vLow = std::max (std::abs (lowL), std::abs (lowR));
        lowEnv = (lowEnv - vLow) * (lowEnv < vLow ? A : B) + vLow;
        const float vHigh = std::max (std::abs (inL - lowL), std::abs (inR - lowR));
        highEnv = (highEnv - vHigh) * (highEnv < vHigh ? A : B) + vHigh;

        // A plosive is a burst of low energy with little high energy.
        float W = 1.0f;
        if (lowEnv > 0.02f)
        {
            const float ratio = lowEnv / (highEnv + 1.0e-5f);
            if (ratio > 2.5f)
                W = 1.0f - amount * std::min ((ratio - 2.5f) * 0.25f, 1.0f);
        }
        lowGain = W < lowGain ? W : (lowGain - W) * C + W;

        float outL = inL - (1.0f - lowGain) * lowL;
        float outR = inR - (1.0f - lowGain) * lowR;
        m = std::max (m, -toDb (std::max (lowGain, 0.01f)));

        if (clickOn)
        {
            // A click is a sample far off the straight line through the last two outputs.
            const float e = std::max (std::abs (outL - (2.0f * prevL - prev2L)),
                                      std::abs (outR - (2.0f * prevR - prev2R)));
            clickAvg = 0.999f * clickAvg + 0.001f * e;
            bool smooth = false;
            if (e > clickAvg * clickFactor + 0.02f)
            {
                clickCount = 2;
                smooth = true;
            }
            else if (clickCount > 0)
            {
                --clickCount;
                smooth = true;
            }
            if (smooth)
            {
                outL = (prevL + outL) * 0.5f;
                outR = (prevR + outR) * 0.5f;
            }
        }

        prev2L = prevL;
        prevL = outL;
        prev2R = prevR;
        prevR = outR;
        left[i] = outL;
        right[i] = outR;
    }
    setReadout (m);
}

//==============================================================================
FxFeedback::FxFeedback()
    : fft (std::make_unique<RealFft> (kOrder)), ring ((size_t) kSize), work ((size_t) kSize * 2),
      window ((size_t) kSize), prevMag ((size_t) kSize / 2 + 1)
{
    fillHann (window);
}

void FxFeedback::freeSlot (Slot& s)
{
    s.freq = s.depth = s.age = 0.0f;
    s.section.makeIdentity();
    s.section.clearState();
}

void FxFeedback::prepare (double sampleRate, int)
{
    sr = sampleRate;
    for (auto* v : { &ring, &work, &prevMag })
        std::fill (v->begin(), v->end(), 0.0f);
    fillHann (window);
    pos = 0;
    hop = 0;
    for (auto& s : slots)
        freeSlot (s);
    candidate = -1;
    count = 0;
}

void FxFeedback::reset() noexcept
{
    for (auto* v : { &ring, &work, &prevMag })
        std::fill (v->begin(), v->end(), 0.0f);
    pos = 0;
    hop = 0;
    candidate = -1;
    count = 0;
    // The notches placed so far stay, with cleared states: they come from finite analyses only
    // (a non-finite magnitude never counts as a peak), and dropping them would let a tamed
    // feedback ring up again until it is found anew.
    for (auto& s : slots)
        s.section.clearState();
}

void FxFeedback::analyse (const float* p)
{
    float* mag = work.data();
    for (int k = 0; k < kSize; ++k)
        mag[k] = ring[(size_t) ((pos + k) & (kSize - 1))] * window[(size_t) k];
    std::fill (mag + kSize, mag + 2 * kSize, 0.0f);
    fft->magnitudes (mag);

    // Bins of 150 Hz to 12 kHz; bin k lies at k sr / 2048 Hz.
    const int lo = (int) (307200.0 / sr);
    const int hi = std::min ((int) (24576000.0 / sr), kSize / 2 - 2);
    const int h = countParam (p[1]);

    if (hi >= lo)
    {
        int w = lo;
        float G = mag[lo];
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k)
        {
            sum += mag[k];
            if (mag[k] > G)
            {
                G = mag[k];
                w = k;
            }
        }
        const double mean = sum / (hi - lo + 1);

        // A ringing tone stands far above the spectrum and does not decay. It must also be a
        // peak of the spectrum itself: at the edge of the range the largest bin may just be the
        // flank of a tone outside it (mains hum, say), which must not earn a notch elsewhere.
        const bool counts = w > 0 && G > 1.536f
                            && G > mean * std::pow (10.0, (30.0 - 0.16 * p[0]) / 20.0)
                            && G >= 0.9f * prevMag[(size_t) w]
                            && mag[w - 1] <= G && mag[w + 1] <= G;
        if (counts)
        {
            if (candidate == -1 || std::abs (candidate - w) > 1)
            {
                candidate = w;
                count = 1;
            }
            else if (count++ >= 3)
            {
                // Parabolic refinement; w is a local maximum, so |d| <= 0.5.
                const float a = mag[w - 1], b = mag[w], c = mag[w + 1];
                const float den = a + c - 2.0f * b;
                const float d = den != 0.0f ? 0.5f * (a - c) / den : 0.0f;
                const float f = (float) ((w + d) * sr / kSize);

                int chosen = -1;
                for (int s = 0; s < h; ++s)
                    if (slots[s].freq > 0.0f && std::abs (std::log2 (slots[s].freq / f)) < 1.0f / 12.0f)
                        chosen = s;
                if (chosen < 0)
                    for (int s = 0; s < h && chosen < 0; ++s)
                        if (slots[s].freq <= 0.0f)
                            chosen = s;
                if (chosen < 0)
                {
                    chosen = 0;
                    for (int s = 1; s < h; ++s)
                        if (slots[s].age > slots[chosen].age)
                            chosen = s;
                }

                Slot& slot = slots[chosen];
                slot.freq = f;
                slot.age = 0.0f;
                slot.depth = std::min (slot.depth + 6.0f, p[2]);
                slot.section.set (Biquad::Peak, sr, f, -slot.depth, 30.0);
                count = 0;
            }
        }
    }

    std::copy (mag, mag + kSize / 2 + 1, prevMag.begin());

    // Slots above the NOTCHES count, and slots not hit for RELEASE seconds, fade at 3 dB/s.
    const float hopSeconds = (float) (kHop / sr);
    for (int s = 0; s < kSlots; ++s)
    {
        Slot& slot = slots[s];
        if (slot.freq <= 0.0f)
            continue;
        slot.age += hopSeconds;
        if (s >= h || slot.age > p[3])
            slot.depth -= 3.0f * hopSeconds;
        if (slot.depth <= 0.0f)
            freeSlot (slot);
        else
            slot.section.set (Biquad::Peak, sr, slot.freq, -slot.depth, 30.0);
    }
}

void FxFeedback::process (float* left, float* right, int n, const float* params, const float*, const float*,
                          const FxContext&)
{
    for (int i = 0; i < n; ++i)
    {
        ring[(size_t) pos] = (left[i] + right[i]) * 0.5f;
        pos = (pos + 1) & (kSize - 1);
        if (hop == kHop - 1)
        {
            hop = 0;
            analyse (params);
        }
        else
        {
            ++hop;
        }

        float l = left[i], r = right[i];
        for (auto& s : slots)
            if (s.freq > 0.0f)
            {
                l = s.section.process (l, 0);
                r = s.section.process (r, 1);
            }
        left[i] = l;
        right[i] = r;
    }

    int active = 0;
    for (const auto& s : slots)
        active += s.freq > 0.0f ? 1 : 0;
    setReadout ((float) active);
}

} // namespace vx
