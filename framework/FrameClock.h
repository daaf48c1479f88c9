// Per-object time: a clamped frame delta from the host's time when it sent
// one since the last frame, else from a monotonic clock.
#pragma once

#include <cstdint>

namespace kelvaro {

struct FrameClock {
    int64_t startNs = 0;
    bool hostTimePending = false;
    double hostTime = 0.0;
    bool prevHostValid = false;
    double prevHostTime = 0.0;
    bool prevWallValid = false;
    double prevWall = 0.0;
    float dt = 0.0f;
    double time = 0.0;

    FrameClock() { reset(); }

    void reset();
    void onHostTime(double seconds);
    void tick();

    static int64_t nowNs();  // monotonic, arbitrary origin
};

// Folds a double accumulator into [0, period) as a float at upload time, so
// float uniforms keep their precision however long an instance runs.
float wrapPhase(const double& accumulator, double period);

}  // namespace kelvaro
