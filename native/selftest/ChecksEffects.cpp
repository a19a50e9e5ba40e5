// Checks 16 to 25: the insert effects by themselves, without a console. Each effect object is
// driven block by block with the call an insert slot makes, on signals chosen for it; the lines
// give what came out. The noise of every signal comes from one generator seeded once before
// check 16, so each check's noise continues the sequence of the checks before it.

#include "selftest/SelfTest.h"
#include "selftest/SelfTestRun.h"

#include <cmath>
#include <functional>
#include <vector>

namespace vx::selftest
{

namespace
{
// Measures built-in effects offline and adds a text line to the run for each measurement.
// runEffect turns a signal function of the sample number into processed audio and a last readout;
// tailLevel and zeroCrossings then reduce the captured left channel to a level or a crossing count
// after the effect has had time to settle. The check methods share one noise generator, so their
// order and the number of noise draws in each decide what later checks hear.
constexpr double kTwoPi = 6.283185307179586;

using Signal = std::function<float (int)>;
using Setter = std::function<void (float*)>;

// (float) sin (2 pi f n / 48000) times the amplitude, the product in single precision.
float tone (double hz, int n, float amplitude)
{
    // The phase comes from n alone, so no rounding error builds up and two runs of the same tone
    // get identical samples.
    return (float) std::sin (kTwoPi * hz * n / kRate) * amplitude;
}

// finite covers both output channels over the whole run, while readout is the effect's own value
// after the last block.
struct EffectResult
{
    bool finite = true;
    float readout = 0.0f;
};

// One effect of catalogue type `type`, prepared at 48 kHz, fed `seconds` of `signal` in blocks
// of 256 with its catalogue defaults (then `setter`). The key is the effect's own input, or a
// 0.05 rad/sample tone of the given level. `capture` receives every processed left sample.
EffectResult runEffect (int type, const Signal& signal, const Setter& setter, int seconds,
                        std::vector<float>* capture = nullptr, const float* sidechainLevel = nullptr)
{
    // Each run creates its own effect, so no filter or detector state passes from one measurement
    // to the next.
    EffectResult result;
    auto effect = createEffect (type);
    // The result keeps its defaults here and capture stays untouched; an empty capture then
    // measures -200 dB in tailLevel.
    if (effect == nullptr)
        return result;
    effect->prepare (kRate, 8192);

    // Parameters beyond the catalogue row stay 0, and a row longer than the slot is cut at
    // kFxSlotParams.
    float params[kFxSlotParams] {};
    for (const auto& row : fxCatalog())
        if (row.id == type)
        {
            for (size_t i = 0; i < row.params.size() && i < (size_t) kFxSlotParams; ++i)
                params[i] = row.params[i].def;
            break;
        }
    // Runs after the defaults are in place, so a setter needs to write only the values it changes.
    if (setter)
        setter (params);

    // Rounds down to whole blocks: 2 s give 375 blocks or 96000 samples, but 3 s give 562 blocks
    // or 143872 samples, not 144000.
    const int blocks = (int) (seconds * kRate / kBlock);
    std::vector<float> left ((size_t) kBlock), right ((size_t) kBlock), key ((size_t) kBlock);
    std::vector<float> kept;
    kept.reserve ((size_t) blocks * kBlock);
    FxContext context; // 48 kHz, 120 BPM, no transpose, not live, no router bus

    int n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        // n runs on across blocks, so the signal has no jump at a block edge.
        for (int i = 0; i < kBlock; ++i, ++n)
        {
            // One call serves both channels; a second call would draw another noise value, making
            // the channels differ and shifting the noise of later checks.
            left[(size_t) i] = right[(size_t) i] = signal (n);
            if (sidechainLevel != nullptr)
                key[(size_t) i] = (float) std::sin (0.05 * n) * *sidechainLevel;
        }
        // Without a separate key these point at the buffers processed in place, so an effect that
        // writes a sample before reading its key reads its own output.
        const float* scL = sidechainLevel != nullptr ? key.data() : left.data();
        const float* scR = sidechainLevel != nullptr ? key.data() : right.data();
        effect->process (left.data(), right.data(), kBlock, params, scL, scR, context);
        for (int i = 0; i < kBlock; ++i)
        {
            // Once a NaN or infinity appears the flag stays false for the rest of the run.
            result.finite = result.finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
            kept.push_back (left[(size_t) i]);
        }
    }
    if (capture != nullptr)
        *capture = std::move (kept);
    result.readout = effect->readout.load();
    return result;
}

// Mean square level in dB of x[from ..].
double tailLevel (const std::vector<float>& x, int from)
{
    double sum = 0.0;
    for (size_t i = (size_t) std::max (from, 0); i < x.size(); ++i)
    {
        // The square is taken in single precision, the sum in double. A sine of amplitude 0.3 has
        // a mean square of 0.045, which gives -13.47 dB.
        const float square = x[i] * x[i];
        sum += square;
    }
    const long long count = std::max ((long long) x.size() - from, 1LL);
    // The small offset keeps the logarithm finite: pure silence reads -200 dB.
    return 10.0 * std::log10 (sum / (double) count + 1e-20);
}

// Sign changes between x[i - 1] and x[i] for i in [from, to).
int zeroCrossings (const std::vector<float>& x, int from, int to)
{
    int count = 0;
    // Starts at 1 at the earliest because each step looks back one sample. Zero counts as
    // positive, so -0.1, 0, 0.1 is one crossing, not two.
    for (int i = std::max (from, 1); i < to && i < (int) x.size(); ++i)
        if ((x[(size_t) i - 1] < 0.0f) != (x[(size_t) i] < 0.0f))
            ++count;
    return count;
}

// The index is not checked against the slot size, so callers must keep it below kFxSlotParams.
Setter setParam (int index, float value)
{
    return [index, value] (float* p) { p[index] = value; };
}

struct EffectChecks
{
    Run& run;
    juce::Random noiseSource;

    float noise() { return 2.0f * noiseSource.nextFloat() - 1.0f; }

    void everyType()
    {
        // This seed makes the noise repeatable, so this check has to run before the others that
        // draw noise.
        noiseSource.setSeed (7);
        int passed = 0;
        juce::StringArray failed;
        for (int type = 8; type <= 54; ++type)
        {
            const auto r = runEffect (type, [this] (int n) { return tone (440.0, n, 0.2f) + 0.02f * noise(); }, {}, 2);
            if (r.finite)
                ++passed;
            else
                failed.add (fxRow (type).name);
        }
        auto line = "efek bawaan: " + whole (passed) + "/" + whole (passed + failed.size()) + " jalan tanpa NaN/Inf";
        if (! failed.isEmpty())
            line << " GAGAL: " << failed.joinIntoString (", ");
        run.add (line);
    }

    void denoiseTransparent()
    {
        std::vector<float> c;
        runEffect (16, [] (int n) { return tone (1000.0, n, 0.3f); }, setParam (0, 0.0f), 2, &c);
        run.add ("Voice Denoise 0 dB: level " + fixed (tailLevel (c, 48000), 2) + " dB (sinus -13.47 dB = transparan)");
    }

    static float syllables (int n)
    {
        // The first second is silent, so a noise reducer hears noise alone before the first
        // syllable. After that 12000 samples sound and 12000 are silent: 48000 / 12000 is 4, even,
        // so sound starts right there.
        if (n < 48000 || (n / 12000) % 2 == 1)
            return 0.0f;
        return (float) (0.2 * std::sin (kTwoPi * (180.0 + 60.0 * std::sin (n / 9000.0)) * n / kRate));
    }

    void denoiseReduction()
    {
        std::vector<float> a, b;
        // Type 43 supplies the reference level. The second run draws fresh noise, so the two
        // levels compare statistically, not sample by sample. Uniform noise of peak 0.03 has an
        // RMS of 0.03 / sqrt(3), or -35.2 dB.
        runEffect (43, [this] (int) { return 0.03f * noise(); }, {}, 3, &a);
        runEffect (16, [this] (int) { return 0.03f * noise(); }, setParam (0, 20.0f), 3, &b);
        run.add ("Voice Denoise 20 dB: noise " + fixed (tailLevel (a, 96000), 1) + " -> " + fixed (tailLevel (b, 96000), 1) + " dB");

        std::vector<float> a2, b2;
        runEffect (43, syllables, {}, 4, &a2);
        runEffect (16, [this] (int n) { return syllables (n) + 0.03f * noise(); }, setParam (0, 20.0f), 4, &b2);
        run.add ("Voice Denoise 20 dB: suku kata + noise -> level " + fixed (tailLevel (b2, 96000), 1) + " dB (suara bersih "
                 + fixed (tailLevel (a2, 96000), 1) + " dB, noise saja -35.2 dB)");
    }

    void analysis()
    {
        // A burst of 400 samples starts every 24000, which is every 0.5 s at 48 kHz and so 120
        // beats a minute.
        const auto bpm = runEffect (50, [] (int n) {
                             const int t = n % 24000;
                             return t < 400 ? (float) (0.8 * std::sin (0.3 * t)) : 0.0f;
                         }, {}, 10).readout;
        const auto vu = runEffect (51, [] (int n) { return tone (1000.0, n, 0.1f); }, {}, 2).readout;

        std::vector<float> g, u, h;
        runEffect (49, [this] (int) { return 0.001f * noise(); }, {}, 2, &g);
        runEffect (43, [] (int n) { return tone (220.0, n, 0.2f); }, {}, 2, &u);
        runEffect (47, [] (int n) { return tone (220.0, n, 0.2f); }, {}, 2, &h);

        run.add ("efek analisa: Tempo Detector 120 BPM -> " + fixed (bpm, 1) + " BPM, VU sinus -20 dBFS -> " + fixed (vu, 1)
                 + " dB, Noise Gate noise -66 dB -> " + fixed (tailLevel (g, 48000), 1) + " dB, Harmonizer "
                 + fixed (tailLevel (u, 48000), 1) + " -> " + fixed (tailLevel (h, 48000), 1) + " dB (suara harmoni ditambah)");
    }

    void humRemover()
    {
        std::vector<float> a, b;
        const Signal hum = [] (int n) { return tone (50.0, n, 0.2f); };
        runEffect (43, hum, {}, 2, &a);
        runEffect (17, hum, setParam (0, 1.0f), 2, &b);
        run.add ("Hum Remover 50 Hz: " + fixed (tailLevel (a, 48000), 1) + " -> " + fixed (tailLevel (b, 48000), 1) + " dB");
    }

    void transposer()
    {
        std::vector<float> c;
        runEffect (22, [] (int n) { return tone (220.0, n, 0.3f); }, setParam (0, 12.0f), 2, &c);
        // The range spans the last second and a sine crosses zero twice per period, so half the
        // count is the frequency: 880 crossings give 440 Hz.
        const double f = 0.5 * zeroCrossings (c, 48001, 96000);
        run.add ("Transposer +12 st: 220 Hz -> " + general (f) + " Hz (target 440)");
    }

    void pitchCorrector()
    {
        // The weaker octave makes the tone less pure without adding zero crossings: 0.3 sin x +
        // 0.1 sin 2x equals sin x (0.3 + 0.2 cos x), whose bracket stays positive.
        std::vector<float> c;
        const auto correction = runEffect (20, [] (int n) { return tone (226.0, n, 0.3f) + tone (452.0, n, 0.1f); },
                                           setParam (2, 5.0f), 4, &c).readout;
        const int n = (int) c.size();
        const int crossings = n > 48001 ? zeroCrossings (c, 48001, n) : 0;
        // Four seconds minus the skipped first one leave 3 s, so 1320 crossings give 220 Hz.
        const double f = 0.5 * crossings / ((n - 48000) / kRate);
        run.add ("Pitch Corrector: 226 Hz -> ~" + fixed (f, 1) + " Hz (nada terdekat A3 = 220 Hz), koreksi " + fixed (correction, 2) + " st");
    }

    void feedbackKiller()
    {
        std::vector<float> c;
        const auto notches = runEffect (19, [this] (int n) { return tone (2500.0, n, 0.3f) + 0.01f * noise(); }, {}, 3, &c).readout;
        // Measures from 2.5 s to the end of the capture, about half a second, leaving the earlier
        // part for the notches to form.
        run.add ("Feedback Killer: nada 2.5 kHz -10.5 dB -> " + fixed (tailLevel (c, 120000), 1) + " dB, notch aktif "
                 + whole ((long long) notches));
    }

    void ducker()
    {
        std::vector<float> c;
        const float keyLevel = 0.5f;
        // keyLevel is passed by address and read during the run. The key tone, about 382 Hz, is
        // separate from the 300 Hz tone being measured.
        runEffect (15, [] (int n) { return tone (300.0, n, 0.2f); }, {}, 2, &c, &keyLevel);
        // 16.99 dB: the RMS level of the 0.2 tone, so the figure is the change of level.
        run.add ("Ducking sidechain: " + fixed (tailLevel (c, 48000) + 16.99, 1) + " dB (DEPTH 12 dB)");
    }

    void loudnessTarget()
    {
        const auto gain = runEffect (12, [] (int n) { return tone (1000.0, n, 0.03f); }, {}, 20).readout;
        run.add ("Loudness Target: gain otomatis +" + fixed (gain, 1) + " dB (sinus -33.5 dBFS ke -16 LUFS, maks 12 dB)");
    }
};
} // namespace

void checksEffects (Run& run)
{
    // The generator's initial seed does not matter, since everyType sets it before the first draw.
    EffectChecks checks { run, {} };
    checks.everyType();
    checks.denoiseTransparent();
    checks.denoiseReduction();
    checks.analysis();
    checks.humRemover();
    checks.transposer();
    checks.pitchCorrector();
    checks.feedbackKiller();
    checks.ducker();
    checks.loudnessTarget();
}

} // namespace vx::selftest
