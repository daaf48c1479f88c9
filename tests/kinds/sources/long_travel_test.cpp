// The neon tunnel and the neon grid after a long run: a nudge of a parameter
// that scales the motion changes the picture no more than the same nudge at
// the start, frames whole periods of the picture apart are equal however far
// the view has travelled, and a floor run backwards equals the floor run
// forwards to the same place.
#include "PixelCompare.h"
#include "ReplayMaths.h"
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

using kvhost::Instance;
using kvhost::Library;
using kvtest::Bytes;
using kvtest::samePixels;
using kvtest::SmoothedValue;
using namespace kvtest::sources;

using Settings = std::vector<std::pair<const char*, float>>;

constexpr double kStep = 1.0 / 16.0;  // exact in binary, below the 0.1 s clamp
// Large enough that a hundredth of a line's width shows in 8 bits.
constexpr int kW = 320, kH = 180;
constexpr int kSettle = 32;  // two seconds: every smoothed value has landed

// One instance driven frame by frame on a host clock of its own.
class Drive {
public:
    Drive(Library& lib, const Settings& settings) : fb_(kvtest::makeFramebuffer(kW, kH)) {
        instance_ = kvtest::instantiate(lib, kW, kH);
        if (!instance_) return;
        for (const auto& [name, value] : settings) set(name, value);
    }
    ~Drive() {
        if (!instance_) return;
        EXPECT_EQ(instance_->deinstantiate(), FF_SUCCESS);
        kvtest::expectCleanState(*instance_);
    }
    bool ok() const { return instance_ != nullptr; }

    void set(const char* name, float value) { EXPECT_EQ(instance_->setParam(name, value), FF_SUCCESS) << name; }

    // Frames at kStep that nobody looks at, drawn into a corner: only the
    // accumulators they advance matter.
    void run(int frames) {
        ASSERT_EQ(instance_->resize({0, 0, 8, 8}), FF_SUCCESS);
        for (int k = 0; k < frames; ++k) {
            hostTime_ += kStep;
            instance_->setTime(hostTime_);
            ASSERT_EQ(instance_->process({}, fb_.fbo()), FF_SUCCESS);
        }
        ASSERT_EQ(instance_->resize({0, 0, kW, kH}), FF_SUCCESS);
    }

    // The next frame, dt seconds after the previous one (0: no motion).
    Bytes frame(double dt) {
        hostTime_ += dt;
        instance_->setTime(hostTime_);
        kvtest::poison(fb_, kPoison);
        EXPECT_EQ(instance_->process({}, fb_.fbo()), FF_SUCCESS);
        return kvtest::toBytes(fb_.readRGBA());
    }

private:
    std::unique_ptr<Instance> instance_;
    kvhost::Framebuffer fb_;
    double hostTime_ = 0.0;
};

class LongTravel : public SourceFixture {};

// After 150 s at "Speed" 4 (600 units of travel) the view stops; a small
// nudge of a parameter that scales the motion must then move the picture
// about as much as it does when the view has not travelled at all.
TEST_F(LongTravel, ANudgeAfterALongRunMovesThePictureAsAtTheStart) {
    struct Case {
        const char* what;
        const char* library;
        Settings settings;  // the view stands still once "Speed" is 0
        const char* param;
        float nudged;
    };
    // At the start each nudge moves the lines by a fraction of their spacing.
    const Case cases[] = {
        {"tunnel, Rings", "KelvaroFX_NeonTunnel", {{"Spin", 0.0f}}, "Rings", 4.003f},
        {"floor, Grid Density", "KelvaroFX_ProceduralGrid", {{"Wave Speed", 0.0f}}, "Grid Density", 6.003f},
        {"floor, Wave Frequency", "KelvaroFX_ProceduralGrid", {{"Wave Speed", 0.0f}, {"Wave Amount", 0.6f}},
         "Wave Frequency", 2.003f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Library> lib = kvtest::loadPlugin(c.library);
        ASSERT_TRUE(lib);
        auto nudgeChange = [&](int travelFrames) -> long {
            Drive drive(*lib, c.settings);
            if (!drive.ok()) return -1;
            drive.set("Speed", 4.0f);
            drive.run(travelFrames);
            drive.set("Speed", 0.0f);
            drive.run(kSettle);
            const Bytes before = drive.frame(kStep);
            drive.set(c.param, c.nudged);
            drive.run(kSettle);
            return kvtest::summedDifference(before, drive.frame(kStep));
        };
        const long atStart = nudgeChange(0);
        const long afterRun = nudgeChange(static_cast<int>(150.0 / kStep));
        ASSERT_GT(atStart, 0) << "the nudge does not show";
        // The pictures differ, so the same nudge moves a different pattern
        // of lines: a like amount, not an equal one.
        EXPECT_LT(afterRun, 2 * atStart) << "at the start " << atStart << ", after the run " << afterRun;
        EXPECT_GT(2 * afterRun, atStart) << "at the start " << atStart << ", after the run " << afterRun;
    }
}

// At a landed "Speed" 4 and steps of 1/16 s every frame's travel is exact, so
// frames a whole number of periods of the picture apart must be equal, the
// later one 3000 units of travel further on.
TEST_F(LongTravel, FramesWholePeriodsApartAreEqualFarAlong) {
    struct Case {
        const char* what;
        const char* library;
        Settings settings;
        int period;  // frames per period of the picture
    };
    const Case cases[] = {
        // One ring a frame; the ring colours alternate. No lines along the
        // tunnel: their colour follows the travel itself.
        {"tunnel, rings only", "KelvaroFX_NeonTunnel", {{"Segments", 0.0f}, {"Spin", 0.0f}, {"Speed", 4.0f}}, 2},
        // 1.25 lines a frame; no wave.
        {"floor, dense, no wave", "KelvaroFX_ProceduralGrid",
         {{"Mode", 0.0f}, {"Wave Amount", 0.0f}, {"Grid Density", 20.0f}, {"Speed", 4.0f}}, 4},
    };
    constexpr int kApart = 12000;  // frames: 3000 units at 0.25 a frame
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(kApart % c.period, 0);
        std::unique_ptr<Library> lib = kvtest::loadPlugin(c.library);
        ASSERT_TRUE(lib);
        Drive drive(*lib, c.settings);
        ASSERT_TRUE(drive.ok());
        drive.run(kSettle);
        const Bytes early = drive.frame(kStep);
        ASSERT_FALSE(samePixels(drive.frame(kStep), early, kW, 2)) << "the picture does not move in one frame";
        drive.run(kApart - 2);
        // 2 levels for the last bits of the folded phases (llvmpipe gives
        // equal frames)
        EXPECT_TRUE(samePixels(drive.frame(kStep), early, kW, 2));
    }
}

// A backward floor sits where its accumulators fold just below a period;
// it must equal a forward floor at the same place, which sits just above 0.
TEST_F(LongTravel, ABackwardFloorEqualsAForwardOneAtTheSamePlace) {
    std::unique_ptr<Library> lib = kvtest::loadPlugin("KelvaroFX_ProceduralGrid");
    ASSERT_TRUE(lib);
    constexpr float kDensity = 20.0f, kSpeed = 4.0f;
    const Settings still = {{"Mode", 0.0f}, {"Wave Amount", 0.0f}, {"Grid Density", kDensity}, {"Speed", 0.0f}};
    Drive backward(*lib, still), forward(*lib, still);
    ASSERT_TRUE(backward.ok() && forward.ok());
    // Both land on the same still floor, then leave it in opposite
    // directions: their speeds are exact negatives frame by frame.
    backward.run(kSettle);
    forward.run(kSettle);
    backward.set("Speed", -kSpeed);
    forward.set("Speed", kSpeed);
    constexpr int kFrames = 48;
    backward.run(kFrames);
    forward.run(kFrames);

    // The lines each has passed since it left, replayed as the plug-in
    // integrates them.
    SmoothedValue speed{0.0f, kSpeed, 0.1f, 8.0f};
    double lines = 0.0;
    for (int k = 0; k < kFrames; ++k) {
        speed.step(static_cast<float>(kStep));
        lines = static_cast<double>(speed.current) * static_cast<double>(kDensity) * 0.25 * kStep + lines;
    }
    ASSERT_EQ(speed.current, kSpeed);
    const Bytes back = backward.frame(0.0);
    ASSERT_FALSE(samePixels(forward.frame(0.0), back, kW, 2)) << "the case cannot tell the two places apart";

    // The forward floor goes on until the two are a whole number of lines
    // apart: less than a line, under 0.05 s at 20 lines a second.
    const double gap = std::ceil(2.0 * lines) - 2.0 * lines;
    const float dt = static_cast<float>(gap / (static_cast<double>(kSpeed) * kDensity * 0.25));
    // 2 levels for the last bits of the folded phases and of the replayed
    // distance (llvmpipe gives equal frames)
    EXPECT_TRUE(samePixels(forward.frame(static_cast<double>(dt)), back, kW, 2));
    // Then on at both speeds: 2.5 lines further apart a frame, so a whole
    // number every second frame, each at other float steps near the fold.
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        backward.frame(kStep);
        forward.frame(kStep);
        EXPECT_TRUE(samePixels(forward.frame(kStep), backward.frame(kStep), kW, 2));
    }
}

}  // namespace
