// The shot and explosion sounds, synthesised from seeded noise and swept tones.
// Up to three copies of a sound play at once and add up, so each is normalised
// to a peak of SoundPeak: three together still stay below full scale.
#include "datagen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float SoundPeak = 0.3f;
constexpr float Pi = 3.14159265f;

float Noise(size_t i, uint32_t seed)
{
    return 2 * Hash01(static_cast<uint32_t>(i), 0, seed) - 1;
}

// A one-pole low-pass filter at the given cut-off.
struct LowPass
{
    float coefficient, state = 0;
    explicit LowPass(float cutoff) : coefficient(1 - std::exp(-2 * Pi * cutoff / SoundRate)) {}
    float operator()(float in) { return state += coefficient * (in - state); }
};

// A resonant band-pass (state-variable) filter whose centre may move every sample.
struct BandPass
{
    float low = 0, band = 0, damping;
    explicit BandPass(float q) : damping(1 / q) {}
    float operator()(float in, float centre)
    {
        const float f = 2 * std::sin(Pi * centre / SoundRate);
        low += f * band;
        const float high = in - low - damping * band;
        band += f * high;
        return band;
    }
};

// A sine whose frequency glides exponentially from `from` to `to` with time constant `glide`.
struct Sweep
{
    float from, to, glide, phase = 0;
    float operator()(float t)
    {
        phase += 2 * Pi * (to + (from - to) * std::exp(-t / glide)) / SoundRate;
        return std::sin(phase);
    }
};

// Fades the last `seconds` to zero, so the sound ends without a click, and scales it to SoundPeak.
std::vector<float> Finish(std::vector<float> samples, float seconds)
{
    const size_t fade = std::min(samples.size(), static_cast<size_t>(seconds * SoundRate));
    for (size_t i = 0; i < fade; ++i)
        samples[samples.size() - 1 - i] *= static_cast<float>(i) / fade;
    float peak = 0;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    for (float& s : samples)
        s *= SoundPeak / peak;
    return samples;
}

float Attack(float t, float seconds)
{
    return 1 - std::exp(-t / seconds);
}

} // namespace

// A rocket leaving the launcher: a low thump and a rushing whoosh that falls in pitch.
std::vector<float> FireSound()
{
    const size_t length = static_cast<size_t>(0.42f * SoundRate);
    std::vector<float> samples(length);
    Sweep thump{120, 45, 0.04f};
    BandPass whoosh(2.5f);
    LowPass soften(5000);
    for (size_t i = 0; i < length; ++i) {
        const float t = static_cast<float>(i) / SoundRate;
        const float centre = 500 + 2300 * std::exp(-t / 0.12f);
        const float rush = whoosh(Noise(i, 91), centre) * Attack(t, 0.012f) * std::exp(-t / 0.14f);
        const float low = thump(t) * Attack(t, 0.002f) * std::exp(-t / 0.05f);
        samples[i] = soften(0.9f * rush + 0.7f * low);
    }
    return Finish(samples, 0.04f);
}

// A blast: a sharp crack, a heavy boom and a low rumble that dies away over a second.
std::vector<float> ExplosionSound()
{
    const size_t length = static_cast<size_t>(1.3f * SoundRate);
    std::vector<float> samples(length);
    LowPass crackTone(3500), boomTone1(320), boomTone2(320), rumbleTone1(110), rumbleTone2(110), wobble(4);
    Sweep sub{70, 28, 0.35f};
    for (size_t i = 0; i < length; ++i) {
        const float t = static_cast<float>(i) / SoundRate;
        const float crack = crackTone(Noise(i, 101)) * std::exp(-t / 0.025f);
        const float boom = boomTone2(boomTone1(Noise(i, 103))) * std::exp(-t / 0.22f);
        const float tremble = 1 + 2.5f * wobble(Noise(i, 107));
        const float rumble = rumbleTone2(rumbleTone1(Noise(i, 109))) * std::exp(-t / 0.45f) * tremble;
        const float low = sub(t) * Attack(t, 0.004f) * std::exp(-t / 0.3f);
        samples[i] = Attack(t, 0.001f) * (0.5f * crack + 3.0f * boom + 6.0f * rumble + 0.45f * low);
    }
    return Finish(samples, 0.15f);
}
