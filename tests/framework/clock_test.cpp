/*
 * Feeds a frame clock with host times and ticks, checks the delta and running time it reports,
 * then checks the phase wrap by table. A tick uses the host time that is pending, or measures wall
 * time when there is none. The first tick only sets the reference, so a test needs a second one
 * before it has a delta to look at. Deltas are held between 0 and the float 0.1, and the running
 * time is their sum. Each test builds its own clock, so nothing carries over.
 */
#include "framework/FrameClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace kelvaro {
namespace {

// The upper bound of a delta as a double. Widened, 0.1f is about 0.1000000015, slightly more than
// the double 0.1.
constexpr double kFloatTenth = static_cast<double>(0.1f);

TEST(FrameClock, FirstTickAfterResetIsZeroEvenWithHostTimePending) {
    FrameClock c;
    c.onHostTime(42.0);
    c.tick();
    EXPECT_EQ(c.dt, 0.0f);
    EXPECT_EQ(c.time, 0.0);
}

TEST(FrameClock, HostTimesDriveTheDelta) {
    FrameClock c;
    c.onHostTime(10.0);
    c.tick();
    c.onHostTime(10.02);
    c.tick();
    EXPECT_NEAR(c.dt, 0.02f, 1e-6f);
    c.onHostTime(10.04);
    c.tick();
    EXPECT_NEAR(c.dt, 0.02f, 1e-6f);
    EXPECT_NEAR(c.time, 0.04, 1e-6);
}

TEST(FrameClock, OnlyTheLastHostTimeBeforeATickCounts) {
    FrameClock c;
    c.onHostTime(1.0);
    c.tick();
    // Had this value counted, the delta would be 4 seconds cut to 0.1; the later 1.05 replaces it
    // and gives 0.05.
    c.onHostTime(5.0);
    c.onHostTime(1.05);
    c.tick();
    EXPECT_NEAR(c.dt, 0.05f, 1e-6f);
}

struct HostStep {
    const char* name;
    double second;  // host time of the second tick; the first is 10.0
    float expectedDt;
};

class FrameClockHostSteps : public ::testing::TestWithParam<HostStep> {};

TEST_P(FrameClockHostSteps, ClampsTheDifference) {
    const HostStep& s = GetParam();
    FrameClock c;
    c.onHostTime(10.0);
    c.tick();
    c.onHostTime(s.second);
    c.tick();
    // Exact comparison works because the clamped results are the bounds themselves, 0 or 0.1f,
    // with no rounding left in them.
    EXPECT_EQ(c.dt, s.expectedDt) << s.name;
    EXPECT_TRUE(std::isfinite(c.time)) << s.name;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Cases, FrameClockHostSteps,
                         ::testing::Values(HostStep{"backwards", 9.0, 0.0f}, HostStep{"jump", 15.0, 0.1f},
                                           HostStep{"exactly the bound", 10.0 + kFloatTenth, 0.1f},
                                           HostStep{"plus infinity", kInf, 0.1f},
                                           HostStep{"minus infinity", -kInf, 0.0f},
                                           // A NaN difference would make the instance time NaN for good.
                                           HostStep{"NaN", kNaN, 0.0f}));

TEST(FrameClock, NaNHostTimeDoesNotFreezeLaterFrames) {
    FrameClock c;
    c.onHostTime(1.0);
    c.tick();
    c.onHostTime(kNaN);
    c.tick();
    EXPECT_EQ(c.dt, 0.0f);
    // The NaN became the previous host time, so the next difference is NaN too.
    c.onHostTime(1.02);
    c.tick();
    EXPECT_EQ(c.dt, 0.0f);
    // The previous host time is now the finite 1.02, so this is the first usable difference: one
    // NaN costs two frames of movement.
    c.onHostTime(1.04);
    c.tick();
    EXPECT_NEAR(c.dt, 0.02f, 1e-6f);
    EXPECT_TRUE(std::isfinite(c.time));
}

TEST(FrameClock, EqualInfiniteHostTimesGiveZero) {
    // Infinity minus infinity is NaN, so this pair ends at zero and not at the upper bound that a
    // single jump to infinity reaches.
    FrameClock c;
    c.onHostTime(kInf);
    c.tick();
    c.onHostTime(kInf);
    c.tick();
    EXPECT_EQ(c.dt, 0.0f);
    EXPECT_EQ(c.time, 0.0);
}

TEST(FrameClock, TimeSumsTheFloatDeltas) {
    FrameClock c;
    c.onHostTime(0.0);
    c.tick();
    for (int i = 1; i <= 10; ++i) {
        c.onHostTime(i * 0.1);
        c.tick();
    }
    // Each tick adds the float 0.1 widened, not the double 0.1.
    EXPECT_NEAR(c.time, 10 * kFloatTenth, 1e-12);
    // Ten widened floats make about 1.000000015, which clears the margin; summing double tenths
    // would stay at 1.0 and fail here.
    EXPECT_GT(c.time, 1.0 + 1e-9);
}

TEST(FrameClock, WallClockWhenNoHostTime) {
    FrameClock c;
    c.tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.tick();
    // The lower limit leaves slack under the 20 ms sleep. A sleep may also run long, so the only
    // upper limit is the clamp.
    EXPECT_GT(c.dt, 0.015f);
    EXPECT_LE(c.dt, 0.1f);
}

TEST(FrameClock, StallGivesTheBoundOnce) {
    FrameClock c;
    c.tick();
    c.prevWall -= 5.0;  // as if the host stalled for five seconds
    c.tick();
    EXPECT_EQ(c.dt, 0.1f);
    // The stalled tick also moved the wall reference forward, so the rest of the five seconds is
    // dropped and not paid out over later frames.
    c.tick();
    EXPECT_LT(c.dt, 0.05f);
}

TEST(FrameClock, HostTimeForSomeFramesOnly) {
    FrameClock c;
    c.onHostTime(100.0);
    c.tick();
    c.tick();  // no host time: wall difference, tiny
    EXPECT_LT(c.dt, 0.05f);
    // The host difference spans the gap since the last host time.
    c.onHostTime(100.03);
    c.tick();
    EXPECT_NEAR(c.dt, 0.03f, 1e-6f);
}

TEST(FrameClock, ResetForgetsPendingHostTimeAndRestarts) {
    FrameClock c;
    c.onHostTime(1.0);
    c.tick();
    c.onHostTime(1.05);
    c.tick();
    c.onHostTime(1.07);
    c.reset();
    // The flag is checked directly because the next delta is zero with or without a pending host
    // time.
    EXPECT_FALSE(c.hostTimePending);
    c.tick();
    EXPECT_EQ(c.dt, 0.0f);
    EXPECT_EQ(c.time, 0.0);
}

struct WrapCase {
    double a;
    double period;
    float expected;
};

// Negative values wrap upwards, as -0.25 in period 1 gives 0.75. A period that is zero, negative
// or NaN returns the value unchanged.
TEST(WrapPhase, Cases) {
    const WrapCase cases[] = {
        {2.5, 1.0, 0.5f},   {-0.25, 1.0, 0.75f}, {7.0, 0.0, 7.0f},         {7.0, -3.0, 7.0f},
        {7.0, kNaN, 7.0f},  {4097.5, 4096.0, 1.5f}, {-1e6 - 0.5, 1e6, 1e6 - 0.5f}, {0.0, 1.0, 0.0f},
    };
    for (const WrapCase& c : cases) {
        EXPECT_EQ(wrapPhase(c.a, c.period), c.expected) << c.a << " mod " << c.period;
    }
    // A remainder within rounding distance below the period rounds up to it.
    EXPECT_EQ(wrapPhase(1.0 - 1e-12, 1.0), 1.0f);
    const double acc = 12345.678;
    wrapPhase(acc, 1.0);
    EXPECT_EQ(acc, 12345.678);
}

}  // namespace
}  // namespace kelvaro
