// What plug-in tests evaluate on the processor to predict a picture: GLSL's
// scalar built-ins in single precision, and the framework's smoothing of a
// parameter replayed frame by frame.
#pragma once

#include <algorithm>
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

// The noise prelude's hashing: exact unsigned 32-bit mixing, as the GPU does.
struct U3 {
    std::uint32_t x, y, z;
};

inline U3 kvMix3(U3 v) {
    v = {v.x * 1664525u + 1013904223u, v.y * 1664525u + 1013904223u, v.z * 1664525u + 1013904223u};
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    v = {v.x ^ (v.x >> 16u), v.y ^ (v.y >> 16u), v.z ^ (v.z >> 16u)};
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    return v;
}

// Integer lattice coordinates by their bit pattern, as uvec3(ivec3(...)).
inline U3 latticeBits(int x, int y, int z) {
    return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(z)};
}

// kvRandom3: three values in [0, 1] for the cell containing (x, y, z).
inline V3 kvRandom3(float x, float y, float z) {
    const U3 h = kvMix3(latticeBits(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)),
                                    static_cast<int>(std::floor(z))));
    const float k = 1.0f / 4294967295.0f;
    return {static_cast<float>(h.x) * k, static_cast<float>(h.y) * k, static_cast<float>(h.z) * k};
}

}  // namespace kvtest
