// What plug-in tests evaluate on the processor to predict a picture: GLSL's
// scalar built-ins in single precision, and the framework's smoothing of a
// parameter replayed frame by frame.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace kvtest {

inline float fract(float x) { return x - std::floor(x); }

inline float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }

struct V3 {
    float x, y, z;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 mix3(V3 a, V3 b, float t) { return {mixf(a.x, b.x, t), mixf(a.y, b.y, t), mixf(a.z, b.z, t)}; }

// One smoothed parameter: its current value moves towards the target as the
// framework moves it, and lands on it within a 1e-5 share of the range.
struct SmoothedValue {
    float current, target, smoothing, range;
    void step(float dt) {
        if (!(dt > 0.0f)) return;
        const float e = std::exp(-dt / smoothing);
        float next = (1.0f - e) * (target - current) + current;
        if (std::fabs(target - next) <= range * 1e-5f) next = target;
        current = next;
    }
};

}  // namespace kvtest

namespace kvtest {

// kvRandom3 of the noise prelude, bit for bit: the lattice cell's integer
// coordinates mixed as unsigned 32-bit values, then scaled by 2^-32 (the
// shader's 1.0 / 4294967295.0 rounds to that in single precision).
inline std::array<float, 3> random3(float x, float y, float z) {
    const auto bits = [](float f) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(f))); };
    std::uint32_t v[3] = {bits(x), bits(y), bits(z)};
    for (std::uint32_t& c : v) c = c * 1664525u + 1013904223u;
    v[0] += v[1] * v[2];
    v[1] += v[2] * v[0];
    v[2] += v[0] * v[1];
    for (std::uint32_t& c : v) c ^= c >> 16u;
    v[0] += v[1] * v[2];
    v[1] += v[2] * v[0];
    v[2] += v[0] * v[1];
    const float scale = 1.0f / 4294967296.0f;
    return {static_cast<float>(v[0]) * scale, static_cast<float>(v[1]) * scale, static_cast<float>(v[2]) * scale};
}

}  // namespace kvtest
