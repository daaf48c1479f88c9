// What plug-in tests evaluate on the processor to predict a picture: GLSL's
// scalar built-ins in single precision, and the framework's smoothing of a
// parameter replayed frame by frame.
#pragma once

#include <algorithm>
#include <cmath>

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
