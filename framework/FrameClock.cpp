#include "framework/FrameClock.h"

#include <chrono>
#include <cmath>

namespace kelvaro {

namespace {
// The float 0.1 widened, not the double 0.1: deltas are summed as floats.
constexpr double kMaxDelta = static_cast<double>(0.1f);
}  // namespace

int64_t FrameClock::nowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void FrameClock::reset() {
    startNs = nowNs();
    hostTimePending = false;
    hostTime = 0.0;
    prevHostValid = false;
    prevHostTime = 0.0;
    prevWallValid = false;
    prevWall = 0.0;
    dt = 0.0f;
    time = 0.0;
}

void FrameClock::onHostTime(double seconds) {
    hostTime = seconds;
    hostTimePending = true;
}

void FrameClock::tick() {
    const double wall = static_cast<double>(nowNs() - startNs) / 1e9;
    double d = prevWallValid ? wall - prevWall : 0.0;
    prevWall = wall;
    prevWallValid = true;

    if (hostTimePending) {
        d = prevHostValid ? hostTime - prevHostTime : 0.0;
        prevHostTime = hostTime;
        prevHostValid = true;
        hostTimePending = false;
    }

    // A NaN difference (a NaN host time, or equal infinities) would poison
    // the instance time for good; such a tick counts as no time.
    if (std::isnan(d)) {
        d = 0.0;
    } else if (d > kMaxDelta) {
        d = kMaxDelta;
    } else if (d < 0.0) {
        d = 0.0;
    }
    dt = static_cast<float>(d);
    time += static_cast<double>(dt);
}

float wrapPhase(const double& accumulator, double period) {
    if (!(period > 0.0)) {
        return static_cast<float>(accumulator);
    }
    double r = std::fmod(accumulator, period);
    if (r < 0.0) {
        r += period;
    }
    return static_cast<float>(r);
}

}  // namespace kelvaro
