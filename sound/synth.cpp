#include "sound/synth.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSynthRate;

class Rng
{
public:
    explicit Rng(std::uint32_t seed) : m_s(seed * 2654435761u + 12345u) {}
    double uniform() // [0, 1)
    {
        m_s ^= m_s << 13;
        m_s ^= m_s >> 17;
        m_s ^= m_s << 5;
        return (m_s >> 8) / double(1u << 24);
    }
    double range(double a, double b) { return a + (b - a) * uniform(); }
    double noise() { return uniform() * 2.0 - 1.0; }

private:
    std::uint32_t m_s;
};

// Second-order band-pass (constant peak gain), after the well-known audio cookbook.
class BandPass
{
public:
    BandPass(double centre, double q)
    {
        const double w = 2 * kPi * centre / kRate;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        m_b0 = alpha / a0;
        m_b2 = -alpha / a0;
        m_a1 = -2 * std::cos(w) / a0;
        m_a2 = (1 - alpha) / a0;
    }
    double operator()(double x)
    {
        const double y = m_b0 * x + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    double m_b0, m_b2, m_a1, m_a2;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

class Buffer
{
public:
    explicit Buffer(double seconds) : s(std::size_t(seconds * kRate), 0.0f) {}
    std::size_t size() const { return s.size(); }
    void add(std::ptrdiff_t i, double v)
    {
        if (i >= 0 && std::size_t(i) < s.size())
            s[std::size_t(i)] += float(v);
    }
    std::vector<float> s;
};

std::ptrdiff_t at(double t)
{
    return std::ptrdiff_t(t * kRate);
}

// Attack, then exponential decay with time constant `tau`; a short release at the end.
double envelope(double t, double dur, double attack, double tau)
{
    if (t < 0 || t >= dur)
        return 0;
    double e = t < attack ? t / attack : std::exp(-(t - attack) / tau);
    const double release = std::min(0.02, dur * 0.2);
    if (t > dur - release)
        e *= (dur - t) / release;
    return e;
}

// A struck bell: inharmonic partials, the higher ones dying sooner.
void bell(Buffer &b, double t0, double f, double amp, double dur, double tau = 0.6)
{
    static const double ratio[] = {1.0, 2.0, 2.76, 4.07, 5.4};
    static const double gain[] = {1.0, 0.55, 0.38, 0.2, 0.12};
    for (int k = 0; k < 5; ++k) {
        const double fk = f * ratio[k];
        if (fk > kRate * 0.45)
            continue;
        const double tk = tau / (1 + k * 0.8);
        for (std::ptrdiff_t i = 0; i < at(dur); ++i) {
            const double t = i / kRate;
            b.add(at(t0) + i,
                  amp * gain[k] * envelope(t, dur, 0.002, tk) * std::sin(2 * kPi * fk * t));
        }
    }
}

// A plucked or mallet note: a few harmonics with a fast decay.
void pluck(Buffer &b, double t0, double f, double amp, double dur, double tau = 0.25,
           int harmonics = 4)
{
    for (std::ptrdiff_t i = 0; i < at(dur); ++i) {
        const double t = i / kRate;
        double v = 0;
        for (int k = 1; k <= harmonics; ++k) {
            if (f * k > kRate * 0.45)
                break;
            v += std::sin(2 * kPi * f * k * t) * std::exp(-t * k * 3.0 / (tau * 10)) / (k * k);
        }
        b.add(at(t0) + i, amp * envelope(t, dur, 0.003, tau) * v);
    }
}

// A brass-like tone: many harmonics, bright after a soft attack, with a little vibrato.
void brass(Buffer &b, double t0, double f, double amp, double dur, double vibrato = 0.0)
{
    double phase = 0;
    const int n = std::min(14, int(kRate * 0.45 / f));
    for (std::ptrdiff_t i = 0; i < at(dur); ++i) {
        const double t = i / kRate;
        const double fi = f * (1 + vibrato * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t * 3));
        phase += 2 * kPi * fi / kRate;
        const double bright = std::min(1.0, t / 0.05);
        double v = 0;
        for (int k = 1; k <= n; ++k)
            v += std::sin(k * phase) * std::pow(0.72 + 0.1 * bright, k - 1) / k * 1.6;
        double e = std::min(1.0, t / 0.03);
        if (t > dur - 0.08)
            e *= std::max(0.0, (dur - t) / 0.08);
        b.add(at(t0) + i, amp * e * v * 0.5);
    }
}

// A sung or spoken vowel: a harmonic source shaped by formant resonances.
struct Vowel {
    double f1, f2, f3;
};
const Vowel kA{800, 1200, 2500};
const Vowel kO{450, 800, 2600};
const Vowel kU{330, 900, 2300};
const Vowel kE{500, 1700, 2500};
const Vowel kI{300, 2300, 3000};

void voice(Buffer &b, double t0, double dur, double fStart, double fEnd, const Vowel &v, double amp,
           double vibratoDepth = 0.01, double attack = 0.04, double release = 0.08,
           const Vowel *to = nullptr)
{
    double phase = 0;
    std::vector<double> w(48, 0.0);
    const std::ptrdiff_t n = at(dur);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double x = double(i) / std::max<std::ptrdiff_t>(1, n - 1);
        const double f0 =
            fStart * std::pow(fEnd / fStart, x) * (1 + vibratoDepth * std::sin(2 * kPi * 5.2 * t));
        const int harmonics = std::min<int>(48, int(4200 / f0));
        if (i % 64 == 0) {
            const Vowel cur = to ? Vowel{v.f1 + (to->f1 - v.f1) * x, v.f2 + (to->f2 - v.f2) * x,
                                         v.f3 + (to->f3 - v.f3) * x}
                                 : v;
            for (int k = 1; k <= harmonics; ++k) {
                const double fk = k * f0;
                auto res = [fk](double fc, double bw) {
                    const double d = (fk - fc) / (bw / 2);
                    return 1.0 / (1 + d * d);
                };
                w[std::size_t(k - 1)] =
                    (res(cur.f1, 110) + 0.7 * res(cur.f2, 140) + 0.3 * res(cur.f3, 200)) /
                    std::sqrt(double(k));
            }
        }
        phase += 2 * kPi * f0 / kRate;
        double s = 0;
        for (int k = 1; k <= harmonics; ++k)
            s += w[std::size_t(k - 1)] * std::sin(k * phase);
        double e = std::min(1.0, t / attack);
        if (t > dur - release)
            e *= std::max(0.0, (dur - t) / release);
        b.add(at(t0) + i, amp * e * s);
    }
}

// Frequency sweep with a couple of harmonics; exponential in pitch.
void sweep(Buffer &b, double t0, double dur, double f0, double f1, double amp)
{
    double phase = 0;
    const std::ptrdiff_t n = at(dur);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const double x = double(i) / n;
        const double f = f0 * std::pow(f1 / f0, x);
        phase += 2 * kPi * f / kRate;
        const double e = std::min(1.0, x * 12) * (x > 0.9 ? (1 - x) / 0.1 : 1.0);
        b.add(at(t0) + i,
              amp * e *
                  (std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase)));
    }
}

// A filtered noise burst: claps, hiss, snares, ticks.
void noiseBurst(Buffer &b, Rng &rng, double t0, double dur, double centre, double q, double amp,
                double tau, double attack = 0.001)
{
    BandPass bp(centre, q);
    for (std::ptrdiff_t i = 0; i < at(dur); ++i) {
        const double t = i / kRate;
        b.add(at(t0) + i, amp * envelope(t, dur, attack, tau) * bp(rng.noise()) * 3.0);
    }
}

void kick(Buffer &b, double t0, double amp)
{
    double phase = 0;
    for (std::ptrdiff_t i = 0; i < at(0.35); ++i) {
        const double t = i / kRate;
        const double f = 48 + 110 * std::exp(-t / 0.035);
        phase += 2 * kPi * f / kRate;
        b.add(at(t0) + i, amp * envelope(t, 0.35, 0.001, 0.11) * std::sin(phase));
    }
}

void tom(Buffer &b, double t0, double f, double amp, double dur = 0.4)
{
    double phase = 0;
    for (std::ptrdiff_t i = 0; i < at(dur); ++i) {
        const double t = i / kRate;
        const double fi = f * (1 + 0.5 * std::exp(-t / 0.02));
        phase += 2 * kPi * fi / kRate;
        b.add(at(t0) + i, amp * envelope(t, dur, 0.001, dur * 0.35) *
                              (std::sin(phase) + 0.2 * std::sin(2.3 * phase)));
    }
}

void snare(Buffer &b, Rng &rng, double t0, double amp)
{
    tom(b, t0, 190, amp * 0.5, 0.15);
    noiseBurst(b, rng, t0, 0.2, 2500, 0.6, amp * 0.8, 0.05);
}

void hat(Buffer &b, Rng &rng, double t0, double amp)
{
    noiseBurst(b, rng, t0, 0.06, 8000, 1.2, amp, 0.012);
}

// Hands clapping: each clapper claps at a rough rate of its own.
void applause(Buffer &b, Rng &rng, double t0, double dur, int clappers, double rate, double amp,
              double fadeIn = 0.15, double fadeOut = 0.6)
{
    for (int c = 0; c < clappers; ++c) {
        const double centre = rng.range(900, 2400);
        const double period = 1.0 / (rate * rng.range(0.8, 1.2));
        double t = t0 + rng.range(0, period);
        const double loud = rng.range(0.5, 1.0);
        while (t < t0 + dur - 0.05) {
            const double x = (t - t0) / dur;
            double e = std::min(1.0, (t - t0) / fadeIn);
            if (t > t0 + dur - fadeOut)
                e *= std::max(0.0, (t0 + dur - t) / fadeOut);
            (void)x;
            noiseBurst(b, rng, t, 0.05, centre, 1.1, amp * loud * e, rng.range(0.006, 0.012));
            t += period * rng.range(0.85, 1.15);
        }
    }
}

// A two-tone whistle gliding up (and down again for a wolf whistle).
void whistle(Buffer &b, double t0, double dur, double f0, double f1, double amp, bool andDown)
{
    double phase = 0;
    const std::ptrdiff_t n = at(dur);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const double x = double(i) / n;
        const double shape = andDown ? std::sin(kPi * x) : x;
        const double f = f0 + (f1 - f0) * shape;
        phase += 2 * kPi * f / kRate;
        const double e = std::min(1.0, x * 10) * std::min(1.0, (1 - x) * 8);
        b.add(at(t0) + i, amp * e * std::sin(phase));
    }
}

// Crowd voices: many untuned vowels with their own pitches and timings.
void crowd(Buffer &b, Rng &rng, double t0, double dur, int voices, double fLow, double fHigh,
           const Vowel &v, double glide, double amp, const Vowel *to = nullptr)
{
    for (int k = 0; k < voices; ++k) {
        const double start = t0 + rng.range(0, dur * 0.2);
        const double len = dur - (start - t0) - rng.range(0, dur * 0.2);
        const double f = rng.range(fLow, fHigh);
        voice(b, start, len, f, f * glide * rng.range(0.92, 1.08), v, amp * rng.range(0.6, 1.0),
              rng.range(0.01, 0.03), rng.range(0.05, 0.2), rng.range(0.2, 0.5), to);
    }
}

double midi(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

using Maker = std::function<Buffer()>;

struct CueDef {
    const char16_t *file;
    bool loop; // meant to repeat: no fade, content fits the loop length
    Maker make;
    float peak = 0.85f; // harsh sounds are kept lower so all cues seem about as loud
};

std::vector<CueDef> cueDefs()
{
    return {
        {u"打开.wav", false,
         [] {
             Buffer b(1.7);
             const int notes[] = {76, 80, 83, 88};
             for (int i = 0; i < 4; ++i)
                 bell(b, i * 0.11, midi(notes[i]), 0.5, 1.7 - i * 0.11, 0.7);
             return b;
         }},
        {u"惊讶.wav", false,
         [] {
             Buffer b(1.4);
             Rng rng(2);
             crowd(b, rng, 0.0, 1.35, 12, 170, 330, kO, 1.25, 0.25);
             return b;
         }},
        {u"开题.wav", false,
         [] {
             Buffer b(1.3);
             sweep(b, 0.0, 0.7, 260, 1100, 0.5);
             bell(b, 0.68, 1318.5, 0.6, 0.62, 0.3);
             return b;
         }},
        {u"随机选题.wav", true,
         [] {
             // Eight blips per second running up a pentatonic scale, like a spinning wheel.
             Buffer b(1.0);
             const int notes[] = {84, 86, 88, 91, 93, 96, 93, 91};
             for (int i = 0; i < 8; ++i)
                 pluck(b, i * 0.125, midi(notes[i]), 0.6, 0.12, 0.04, 3);
             return b;
         }},
        {u"空白音效.wav", false, [] { return Buffer(0.25); }},
        {u"dong.wav", false,
         [] {
             Buffer b(1.8);
             bell(b, 0.0, 196.0, 0.8, 1.8, 1.1);
             return b;
         }},
        {u"正确答案.wav", false,
         [] {
             Buffer b(2.0);
             brass(b, 0.00, midi(67), 0.35, 0.14);
             brass(b, 0.15, midi(72), 0.35, 0.14);
             brass(b, 0.30, midi(76), 0.35, 0.14);
             for (int n : {72, 76, 79, 84})
                 brass(b, 0.46, midi(n), 0.22, 1.5, 0.006);
             for (int i = 0; i < 5; ++i)
                 bell(b, 0.46 + i * 0.06, midi(96 + (i % 3) * 4), 0.12, 0.8, 0.25);
             return b;
         }},
        {u"时间到.wav", false,
         [] {
             // A gong: low inharmonic partials with long, beating decays.
             Buffer b(2.9);
             Rng rng(8);
             static const double ratio[] = {1.0, 1.48, 2.09, 2.56, 3.17, 4.12, 5.3};
             for (int k = 0; k < 7; ++k) {
                 const double f = 98.0 * ratio[k];
                 const double tau = 1.6 / (1 + k * 0.35);
                 for (std::ptrdiff_t i = 0; i < at(2.9); ++i) {
                     const double t = i / kRate;
                     const double beat = 1 + 0.25 * std::sin(2 * kPi * (0.7 + k * 0.3) * t);
                     b.add(i, 0.3 / (1 + k * 0.4) * beat * envelope(t, 2.9, 0.01, tau) *
                                  std::sin(2 * kPi * f * t));
                 }
             }
             noiseBurst(b, rng, 0.0, 0.3, 600, 0.8, 0.3, 0.06);
             return b;
         }},
        {u"倒计时.wav", true,
         [] {
             // Tick-tock, twice a second.
             Buffer b(2.0);
             Rng rng(9);
             for (int i = 0; i < 4; ++i) {
                 const double f = (i % 2) ? 1400 : 2100;
                 pluck(b, i * 0.5, f, 0.7, 0.06, 0.012, 2);
                 noiseBurst(b, rng, i * 0.5, 0.03, f * 1.8, 2.0, 0.35, 0.004);
                 tom(b, i * 0.5, 90, 0.25, 0.12);
             }
             return b;
         }},
        {u"start.wav", false,
         [] {
             Buffer b(0.95);
             Rng rng(10);
             noiseBurst(b, rng, 0.0, 0.08, 5000, 1.0, 0.25, 0.03, 0.01);
             voice(b, 0.06, 0.5, 240, 200, kA, 0.35, 0.01, 0.02, 0.1);
             noiseBurst(b, rng, 0.58, 0.05, 4000, 1.5, 0.25, 0.01);
             pluck(b, 0.06, midi(91), 0.35, 0.85, 0.3, 2);
             return b;
         }},
        {u"3.wav", false,
         [] {
             Buffer b(0.6);
             Rng rng(11);
             noiseBurst(b, rng, 0.0, 0.07, 6000, 1.0, 0.25, 0.03, 0.01);
             voice(b, 0.05, 0.42, 330, 290, kA, 0.35, 0.0, 0.02, 0.1, &kE);
             pluck(b, 0.05, midi(79), 0.35, 0.5, 0.18, 2);
             return b;
         }},
        {u"2.wav", false,
         [] {
             Buffer b(0.6);
             voice(b, 0.0, 0.45, 300, 250, kE, 0.35, 0.0, 0.02, 0.1, &kU);
             pluck(b, 0.0, midi(81), 0.35, 0.5, 0.18, 2);
             return b;
         }},
        {u"1.wav", false,
         [] {
             Buffer b(0.6);
             voice(b, 0.0, 0.45, 280, 260, kI, 0.4, 0.0, 0.02, 0.12);
             pluck(b, 0.0, midi(84), 0.35, 0.5, 0.18, 2);
             return b;
         }},
        {u"抢答成功.wav", false,
         [] {
             Buffer b(1.0);
             const int notes[] = {84, 88, 91, 96};
             for (int i = 0; i < 4; ++i)
                 bell(b, i * 0.065, midi(notes[i]), 0.35, 0.9 - i * 0.065, 0.35);
             for (int i = 0; i < 4; ++i)
                 pluck(b, i * 0.065, midi(notes[i] - 12), 0.25, 0.3, 0.08, 3);
             return b;
         }},
        {u"抢答犯规.wav", false,
         [] {
             // Two harsh buzzes of slightly detuned square waves.
             Buffer b(0.95);
             for (int pulse = 0; pulse < 2; ++pulse) {
                 const double t0 = pulse * 0.45;
                 for (std::ptrdiff_t i = 0; i < at(0.38); ++i) {
                     const double t = i / kRate;
                     // Odd harmonics up to about 4 kHz: harsh, but without aliasing hiss.
                     double sq = 0;
                     for (int k = 1; k <= 35; k += 2)
                         sq +=
                             (std::sin(2 * kPi * 110 * k * t) + std::sin(2 * kPi * 116.5 * k * t)) /
                             k;
                     b.add(at(t0) + i, 0.25 * envelope(t, 0.38, 0.005, 10.0) * sq);
                 }
             }
             return b;
         },
         0.4f},
        {u"闪亮登场.wav", false,
         [] {
             Buffer b(2.3);
             Rng rng(14);
             const int scale[] = {0, 2, 4, 7, 9};
             for (int i = 0; i < 22; ++i) {
                 const int note = 79 + scale[i % 5] + 12 * (i / 5) / 2;
                 bell(b, i * 0.045, midi(std::min(note, 103)), 0.18, 0.7, 0.25);
             }
             noiseBurst(b, rng, 0.0, 1.1, 7000, 2.0, 0.12, 0.6, 0.8);
             for (int n : {84, 88, 91, 96})
                 bell(b, 1.05, midi(n), 0.25, 1.25, 0.55);
             return b;
         }},
        {u"隆重登场.wav", false,
         [] {
             Buffer b(2.9);
             Rng rng(15);
             for (int i = 0; i < 18; ++i)
                 tom(b, i * 0.065, 95, 0.15 + 0.5 * i / 18.0, 0.3);
             kick(b, 1.2, 0.9);
             for (int n : {60, 64, 67, 72})
                 brass(b, 1.2, midi(n), 0.2, 1.6, 0.005);
             noiseBurst(b, rng, 1.2, 1.6, 6500, 0.7, 0.35, 0.5);
             return b;
         }},
        {u"欢呼.wav", false,
         [] {
             Buffer b(2.7);
             Rng rng(16);
             crowd(b, rng, 0.0, 2.6, 22, 190, 440, kE, 1.25, 0.12, &kA);
             applause(b, rng, 0.2, 2.5, 14, 4.5, 0.5);
             whistle(b, 0.3, 0.5, 2200, 3100, 0.2, true);
             whistle(b, 1.2, 0.6, 1900, 2900, 0.15, false);
             return b;
         }},
        {u"众人鼓掌.wav", false,
         [] {
             Buffer b(2.8);
             Rng rng(17);
             applause(b, rng, 0.0, 2.8, 32, 4.2, 0.45, 0.2, 0.8);
             return b;
         }},
        {u"鼓掌(10人左右).wav", false,
         [] {
             Buffer b(2.5);
             Rng rng(18);
             applause(b, rng, 0.0, 2.5, 10, 3.4, 0.7, 0.1, 0.5);
             return b;
         }},
        {u"轻松喝彩.wav", false,
         [] {
             Buffer b(2.4);
             Rng rng(19);
             applause(b, rng, 0.0, 2.4, 12, 3.8, 0.5);
             crowd(b, rng, 0.1, 1.6, 6, 260, 420, kU, 1.3, 0.13);
             whistle(b, 0.6, 0.45, 2000, 2800, 0.18, true);
             return b;
         }},
        {u"起哄.wav", false,
         [] {
             // A teasing "oooh" that rises, with wolf whistles.
             Buffer b(2.5);
             Rng rng(20);
             crowd(b, rng, 0.0, 2.4, 16, 150, 300, kO, 1.6, 0.16, &kU);
             whistle(b, 0.4, 0.7, 1500, 2900, 0.2, true);
             whistle(b, 1.3, 0.7, 1700, 3100, 0.18, true);
             return b;
         }},
        {u"倒彩加鼓掌.wav", false,
         [] {
             Buffer b(2.9);
             Rng rng(21);
             crowd(b, rng, 0.0, 1.7, 14, 105, 170, kU, 0.8, 0.2);
             applause(b, rng, 1.0, 1.9, 18, 4.0, 0.45, 0.3, 0.6);
             return b;
         }},
        {u"鼓.wav", false,
         [] {
             Buffer b(1.7);
             Rng rng(22);
             const double toms[] = {220, 180, 150, 120, 100, 85};
             for (int i = 0; i < 6; ++i)
                 tom(b, i * 0.09, toms[i], 0.55, 0.35);
             kick(b, 0.6, 1.0);
             tom(b, 0.6, 70, 0.6, 0.9);
             noiseBurst(b, rng, 0.6, 1.1, 5500, 0.5, 0.35, 0.35);
             return b;
         }},
        {u"作嘘.wav", false,
         [] {
             // People shushing: hiss that swells and fades, several overlapping.
             Buffer b(2.0);
             Rng rng(23);
             for (int k = 0; k < 6; ++k)
                 noiseBurst(b, rng, rng.range(0, 0.5), rng.range(1.0, 1.45), rng.range(3200, 4800),
                            1.4, 0.35, 0.5, 0.25);
             return b;
         }},
        {u"意外.wav", false,
         [] {
             // The sad trombone: three falling notes and a long wobbling one.
             Buffer b(2.2);
             const int notes[] = {58, 57, 56};
             for (int i = 0; i < 3; ++i)
                 voice(b, i * 0.38, 0.36, midi(notes[i]), midi(notes[i]) * 0.99, kO, 0.45, 0.0,
                       0.03, 0.06, &kA);
             voice(b, 1.14, 1.0, midi(55), midi(54), kO, 0.5, 0.035, 0.03, 0.3, &kA);
             return b;
         }},
        {u"怪笑.wav", false,
         [] {
             // "Ha ha ha" syllables that climb, then a falling cackle.
             Buffer b(2.0);
             Rng rng(25);
             for (int i = 0; i < 6; ++i) {
                 const double f = 360 + i * 40;
                 noiseBurst(b, rng, i * 0.17, 0.05, 1500, 0.7, 0.2, 0.02);
                 voice(b, i * 0.17 + 0.03, 0.12, f, f * 1.05, kA, 0.4, 0.06, 0.01, 0.04);
             }
             for (int i = 0; i < 5; ++i) {
                 const double f = 620 - i * 70;
                 voice(b, 1.1 + i * 0.15, 0.12, f, f * 0.9, kE, 0.35, 0.08, 0.01, 0.04);
             }
             return b;
         }},
        {u"对抗鼓.wav", true,
         [] {
             // One bar of battle drums at 120 beats a minute; repeats seamlessly.
             Buffer b(2.0);
             Rng rng(26);
             for (int i = 0; i < 8; ++i)
                 hat(b, rng, i * 0.25, i % 2 ? 0.18 : 0.28);
             kick(b, 0.0, 1.0);
             kick(b, 0.75, 0.8);
             kick(b, 1.0, 1.0);
             kick(b, 1.375, 0.6);
             snare(b, rng, 0.5, 0.8);
             snare(b, rng, 1.5, 0.8);
             tom(b, 1.625, 150, 0.4, 0.2);
             tom(b, 1.75, 120, 0.45, 0.22);
             return b;
         }},
        {u"啦啦啦.wav", true,
         [] {
             Buffer b(2.0);
             const int melody[] = {67, 64, 67, 64, 72, 69, 67, 64};
             for (int i = 0; i < 8; ++i) {
                 const Vowel l{360, 1300, 2700}; // the "l" before each "a"
                 voice(b, i * 0.25, 0.23, midi(melody[i]), midi(melody[i]), l, 0.35, 0.008, 0.015,
                       0.05, &kA);
                 pluck(b, i * 0.25, midi(melody[i]), 0.15, 0.22, 0.08, 3);
             }
             for (int i = 0; i < 4; ++i)
                 pluck(b, i * 0.5, midi(i < 2 ? 48 : 45), 0.3, 0.45, 0.15, 3);
             return b;
         }},
        {u"自定义1.wav", true,
         [] {
             // A marimba figure over two chords.
             Buffer b(2.0);
             const int chords[2][4] = {{60, 64, 67, 71}, {65, 69, 72, 76}};
             for (int i = 0; i < 16; ++i) {
                 const int *c = chords[i / 8];
                 const int note = c[(i % 4)] + ((i % 8) >= 4 ? 12 : 0);
                 pluck(b, i * 0.125, midi(note), 0.4, 0.12, 0.05, 3);
             }
             pluck(b, 0.0, midi(36), 0.35, 0.9, 0.3, 2);
             pluck(b, 1.0, midi(41), 0.35, 0.9, 0.3, 2);
             return b;
         }},
        {u"自定义2.wav", false,
         [] {
             // Ding-dong.
             Buffer b(1.5);
             bell(b, 0.0, midi(76), 0.5, 0.6, 0.4);
             bell(b, 0.45, midi(72), 0.5, 1.05, 0.5);
             return b;
         }},
    };
}

std::vector<float> finish(Buffer &b, bool loop, float level)
{
    float peak = 0;
    for (float v : b.s)
        peak = std::max(peak, std::fabs(v));
    if (peak > 0) {
        const float g = level / peak;
        for (float &v : b.s)
            v *= g;
    }
    if (!loop) {
        // Short fades so no cue starts or ends with a click.
        const std::size_t n = std::min<std::size_t>(b.s.size() / 4, std::size_t(0.004 * kRate));
        for (std::size_t i = 0; i < n; ++i) {
            const float g = float(i) / float(n);
            b.s[i] *= g;
            b.s[b.s.size() - 1 - i] *= g;
        }
    }
    return std::move(b.s);
}

} // namespace

QByteArray encodeWave(const std::vector<float> &samples, int rate)
{
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVE");
    out.append("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(quint32(rate));
    u32(quint32(rate) * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(dataBytes);
    for (float v : samples) {
        const float c = std::clamp(v, -1.0f, 1.0f);
        u16(quint16(qint16(std::lround(c * 32767.0f))));
    }
    return out;
}

QStringList synthCueFiles()
{
    QStringList names;
    for (const CueDef &d : cueDefs())
        names.append(QString::fromUtf16(d.file));
    return names;
}

QByteArray synthesiseCue(const QString &file)
{
    for (const CueDef &d : cueDefs()) {
        if (QString::fromUtf16(d.file) != file)
            continue;
        Buffer b = d.make();
        return encodeWave(finish(b, d.loop, d.peak));
    }
    return {};
}
