// What plug-in tests evaluate on the processor to predict a picture: GLSL's
// scalar built-ins, the noise prelude and the source prelude's lines in
// single precision, and the framework's smoothing and phase folding replayed
// frame by frame.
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

// The noise prelude's kvMix3 itself, for bodies that use its bits directly.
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

// The noise prelude on the processor, step for step in single precision: its
// integer hash is exact, so only float rounding separates these values from
// the shader's. (4294967295.0 rounds to 2^32 as a float: the scale is
// exactly 2^-32.)
inline V3 kvRandom3(V3 cell) {
    const U3 v = kvMix3(latticeBits(static_cast<int32_t>(std::floor(cell.x)), static_cast<int32_t>(std::floor(cell.y)),
                                    static_cast<int32_t>(std::floor(cell.z))));
    const float k = 1.0f / 4294967295.0f;
    return {static_cast<float>(v.x) * k, static_cast<float>(v.y) * k, static_cast<float>(v.z) * k};
}

inline float kvValueNoise(float px, float py, float layer) {
    const float ix = std::floor(px), iy = std::floor(py);
    const float fx = px - ix, fy = py - iy;
    const float ux = fx * fx * (3.0f - 2.0f * fx), uy = fy * fy * (3.0f - 2.0f * fy);
    const float a = kvRandom3({ix, iy, layer}).x;
    const float b = kvRandom3({ix + 1.0f, iy, layer}).x;
    const float c = kvRandom3({ix, iy + 1.0f, layer}).x;
    const float d = kvRandom3({ix + 1.0f, iy + 1.0f, layer}).x;
    return mixf(mixf(a, b, ux), mixf(c, d, ux), uy);
}

inline float kvFbm(float px, float py, int octaves, float layer) {
    float value = 0.0f, amplitude = 0.5f, total = 0.0f;
    for (int i = 0; i < 8 && i < std::max(octaves, 1); ++i) {
        value += amplitude * kvValueNoise(px, py, layer + static_cast<float>(i) * 7.0f);
        total += amplitude;
        px = px * 2.03f + 17.13f;
        py = py * 2.03f + 9.71f;
        amplitude *= 0.5f;
    }
    return value / total;
}

inline float kvRandom(float x, float y, float z) { return kvRandom3({x, y, z}).x; }

// The source prelude's anti-aliased line at every whole number of coord.
inline float kvLine(float coord, float fw, float widthPx, float glow) {
    fw = std::max(fw, 1e-6f);
    const float px = std::fabs(fract(coord + 0.5f) - 0.5f) / fw;
    const float core = 1.0f - smoothstep(0.5f * widthPx - 0.5f, 0.5f * widthPx + 0.5f, px);
    const float halo = glow * 0.6f * std::exp(-px / (2.0f * widthPx + 2.0f));
    const float density = 1.0f - smoothstep(0.25f, 0.6f, fw);
    return (core + halo) * density;
}

// The framework's fold of a double accumulator into [0, period) as a float.
inline float wrapPhase(double accumulator, double period) {
    double r = std::fmod(accumulator, period);
    if (r < 0.0) r += period;
    return static_cast<float>(r);
}

}  // namespace kvtest
