// What plug-in tests evaluate on the processor to predict a picture: GLSL's
// scalar built-ins and the noise prelude in single precision, and the
// framework's smoothing and phase folding replayed frame by frame.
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

// The noise prelude on the processor, step for step in single precision: its
// integer hash is exact, so only float rounding separates these values from
// the shader's. (4294967295.0 rounds to 2^32 as a float: the scale is
// exactly 2^-32.)
inline V3 kvRandom3(V3 cell) {
    uint32_t v[3] = {static_cast<uint32_t>(static_cast<int32_t>(std::floor(cell.x))),
                     static_cast<uint32_t>(static_cast<int32_t>(std::floor(cell.y))),
                     static_cast<uint32_t>(static_cast<int32_t>(std::floor(cell.z)))};
    for (uint32_t& c : v) c = c * 1664525u + 1013904223u;
    auto cross = [&v] {
        v[0] += v[1] * v[2];
        v[1] += v[2] * v[0];
        v[2] += v[0] * v[1];
    };
    cross();
    for (uint32_t& c : v) c ^= c >> 16u;
    cross();
    const float k = 1.0f / 4294967295.0f;
    return {static_cast<float>(v[0]) * k, static_cast<float>(v[1]) * k, static_cast<float>(v[2]) * k};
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

// The framework's fold of a double accumulator into [0, period) as a float.
inline float wrapPhase(double accumulator, double period) {
    double r = std::fmod(accumulator, period);
    if (r < 0.0) r += period;
    return static_cast<float>(r);
}

}  // namespace kvtest
