// The neon tunnel's rings, lines and glow against a C++ evaluation of its
// geometry, wherever the GPU's derivatives leave the weights known to within
// a few LSB. Then the vanishing point, which stays background, and a still
// picture at zero speeds.
#include "ReplayMaths.h"
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvtest::fract;
using kvtest::kvLine;
using kvtest::mix3;
using kvtest::mixf;
using kvtest::SmoothedValue;
using kvtest::smoothstep;
using kvtest::V3;
using kvtest::wrapPhase;
using namespace kvtest::sources;

constexpr float kTau = 6.28318530717959f;
constexpr double kStep = 1.0 / 16.0;  // exact in binary, below the 0.1 s clamp
constexpr int kSides[5] = {0, 3, 4, 6, 8};

enum Param : FFUInt32 {
    kGeometry, kSpeed, kRotation, kSpin, kZoom, kRings, kSegments, kLineWidth, kGlow,
    kRed1, kGreen1, kBlue1, kRed2, kGreen2, kBlue2, kCenterX, kCenterY, kFog, kBrightness, kBackground,
};

struct TunnelUniforms {
    int sides = 0;
    float travel = 0.0f;
    float ringPhase = 0.0f;
    float angle = 0.0f;
    float zoom = 1.0f;
    float rings = 4.0f;
    int segments = 8;
    float lineWidth = 0.3f;
    float glow = 0.6f;
    V3 colour1{1.0f, 0.0f, 0.0f}, colour2{0.0f, 0.0f, 1.0f};
    float centerX = 0.5f, centerY = 0.5f;
    float fog = 0.5f;
    float brightness = 1.0f;
    int transparent = 0;
};

struct TunnelPoint {
    float a;          // angle of the turned frame, -pi..pi
    float r;          // polygon radius, after the clamp
    float depth;
    float ringCoord;  // rings at whole numbers
    float segCoord;   // lines along the tunnel at whole numbers
};

// The geometry at the centre of pixel (x, y), y counted from the bottom.
TunnelPoint tunnelAt(const TunnelUniforms& u, int x, int y, int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float aspect = w / std::max(h, 1.0f);
    const float qx = ((static_cast<float>(x) + 0.5f) / w - u.centerX) * aspect;
    const float qy = (static_cast<float>(y) + 0.5f) / h - u.centerY;
    const float c = std::cos(u.angle), s = std::sin(u.angle);
    const float px = (c * qx - s * qy) / u.zoom, py = (s * qx + c * qy) / u.zoom;
    const float a = px == 0.0f && py == 0.0f ? 0.0f : std::atan2(py, px);
    float r = std::sqrt(px * px + py * py);
    if (u.sides >= 3) {
        const float sector = kTau / static_cast<float>(u.sides);
        const float folded = a - sector * std::floor(a / sector);
        r = r * std::cos(folded - 0.5f * sector) / std::cos(0.5f * sector);
    }
    r = std::max(r, 1e-4f);
    const float localDepth = 0.3f / r;
    return {a, r, localDepth + u.travel, localDepth * u.rings + u.ringPhase,
            a / kTau * static_cast<float>(u.segments)};
}

// The GPU's derivative of a pixel comes from its 2x2 quad, so it lies between
// the smallest and the largest difference to the neighbours.
struct Bounds {
    float lo, hi;
};

// The weights a line can have over that spread of derivatives: kvLine is
// smooth in fw, so nine samples find its extremes to well under an LSB.
Bounds lineWeights(float coord, Bounds fw, float widthPx, float glow) {
    Bounds w{1e30f, -1e30f};
    for (int i = 0; i <= 8; ++i) {
        const float f = fw.lo + (fw.hi - fw.lo) * static_cast<float>(i) / 8.0f;
        const float v = kvLine(coord, f, widthPx, glow);
        w.lo = std::min(w.lo, v), w.hi = std::max(w.hi, v);
    }
    return w;
}

float wrappedAngle(float d) { return std::remainder(d, kTau); }

struct TunnelCase {
    const char* what;
    int width, height;
    int geometry;
    float speed, rotation, spin, zoom, rings;
    int segments;
    float lineWidth, glow;
    float centerX, centerY, fog, brightness;
    int transparent;
};

class NeonTunnelTest : public SourceFixture {};

TEST_F(NeonTunnelTest, MatchesTheRingsLinesAndGlowOfTheGeometry) {
    std::unique_ptr<Library> lib = load("KelvaroFX_NeonTunnel");
    ASSERT_TRUE(lib);

    // Rotation 20 is no symmetry of any of the polygons, so a turn the wrong
    // way shows; off-centre vanishing points show a swapped or flipped axis.
    // Glow 0 leaves lines without halo, so away from them there is no light
    // at all; with glow the halo lights everything between them.
    const TunnelCase cases[] = {
        //  what                          w    h     geo speed  rot    spin   zoom   rings  seg  lw    glow  cx    cy    fog   brt  tr
        {"circle, rings only",           640, 360,  0, 0.0f,  0.0f,  0.0f,  1.0f,  4.0f,  0, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0},
        {"triangle, turned, shifted",    640, 360,  1, 0.0f,  20.0f, 0.0f,  1.0f,  4.0f,  0, 1.0f, 0.0f, 0.3f, 0.7f, 0.5f, 1.0f, 0},
        {"square, turned, zoomed in",    640, 360,  2, 0.0f,  20.0f, 0.0f,  2.5f,  4.0f,  0, 1.0f, 0.0f, 0.6f, 0.4f, 0.5f, 1.0f, 0},
        {"hexagon, forwards",            640, 360,  3, 1.3f,  20.0f, 0.0f,  1.0f,  3.0f,  0, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0},
        {"octagon, backwards, spin",     640, 360,  4, -2.0f, 0.0f,  0.3f,  1.0f,  7.0f,  0, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0},
        {"eight lines, no seam",         640, 360,  0, 0.0f,  0.0f,  0.0f,  1.0f,  1.0f,  8, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0},
        {"five lines, turned, moved",    640, 360,  0, 0.7f,  20.0f, -0.2f, 1.0f,  2.0f,  5, 1.0f, 0.0f, 0.3f, 0.7f, 0.5f, 1.0f, 0},
        {"square, lines, transparent",   640, 360,  2, 0.5f,  20.0f, 0.0f,  1.0f,  3.0f,  6, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1},
        {"portrait, dense, far fog",     360, 640,  1, 1.0f,  0.0f,  0.05f, 1.0f,  12.0f, 3, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.5f, 0},
        {"zoomed out",                   640, 360,  0, 1.0f,  0.0f,  0.0f,  0.25f, 2.0f,  4, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0},
        // The defaults' width and glow, with rings and lines.
        {"defaults' width and glow",     640, 360,  0, 1.0f,  0.0f,  0.05f, 1.0f,  4.0f,  8, 0.3f, 0.6f, 0.5f, 0.5f, 0.5f, 1.0f, 0},
        {"hexagon, full glow, wide",     640, 360,  3, -0.6f, 20.0f, 0.0f,  1.0f,  3.0f,  6, 0.7f, 1.0f, 0.4f, 0.6f, 0.3f, 0.8f, 0},
        {"glow, transparent",            640, 360,  2, 0.5f,  20.0f, 0.0f,  1.0f,  3.0f,  6, 0.5f, 0.4f, 0.5f, 0.5f, 0.5f, 1.0f, 1},
        // The thinnest lines: a third of a pixel at 360 lines, so even a
        // line's centre is only partly lit, and one pixel at 1080.
        {"thinnest at 360 lines",        640, 360,  0, 0.8f,  0.0f,  0.0f,  1.0f,  3.0f,  6, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0},
        {"thinnest at 1080 lines, glow", 480, 1080, 4, 0.8f,  20.0f, 0.0f,  1.0f,  4.0f,  8, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0},
    };
    constexpr int kFrames = 40;  // 2.5 s: every smoothed value has landed

    for (const TunnelCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Instance> instance = instantiate(*lib, c.width, c.height);
        ASSERT_TRUE(instance);
        Framebuffer fb = output(c.width, c.height);
        // Red and blue tell the two ring colours apart.
        const std::pair<FFUInt32, float> settings[] = {
            {kGeometry, static_cast<float>(c.geometry)}, {kSpeed, c.speed}, {kRotation, c.rotation},
            {kSpin, c.spin}, {kZoom, c.zoom}, {kRings, c.rings}, {kSegments, static_cast<float>(c.segments)},
            {kLineWidth, c.lineWidth}, {kGlow, c.glow}, {kRed1, 1.0f}, {kGreen1, 0.0f}, {kBlue1, 0.0f}, {kRed2, 0.0f},
            {kGreen2, 0.0f}, {kBlue2, 1.0f}, {kCenterX, c.centerX}, {kCenterY, c.centerY}, {kFog, c.fog},
            {kBrightness, c.brightness}, {kBackground, static_cast<float>(c.transparent)},
        };
        for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);

        // Travel and the ring phase follow the smoothed values; spin has no
        // smoothing.
        SmoothedValue speed{1.0f, c.speed, 0.1f, 8.0f}, rings{4.0f, c.rings, 0.1f, 19.0f};
        double travel = 0.0, ringPhase = 0.0, spin = 0.0;
        std::vector<float> px;
        for (int k = 0; k < kFrames; ++k) {
            px = frameAt(*instance, fb, kStep * k);
            const float dt = k == 0 ? 0.0f : static_cast<float>(kStep);
            speed.step(dt);
            rings.step(dt);
            travel += static_cast<double>(speed.current) * static_cast<double>(dt);
            ringPhase += static_cast<double>(speed.current) * static_cast<double>(rings.current) *
                         static_cast<double>(dt);
            spin += static_cast<double>(c.spin) * static_cast<double>(dt);
        }

        TunnelUniforms u;
        u.sides = kSides[c.geometry];
        u.travel = wrapPhase(travel, 4096.0);
        u.ringPhase = wrapPhase(ringPhase, 2.0);
        u.angle = wrapPhase(spin, 1.0) * 6.2831855f + c.rotation * 0.017453292f;
        u.zoom = c.zoom;
        u.rings = c.rings;
        u.segments = c.segments;
        u.lineWidth = c.lineWidth;
        u.glow = c.glow;
        u.centerX = c.centerX;
        u.centerY = c.centerY;
        u.fog = c.fog;
        u.brightness = c.brightness;
        u.transparent = c.transparent;
        const float widthPx = mixf(1.0f, 6.0f, u.lineWidth) * static_cast<float>(c.height) / 1080.0f;

        const int w = c.width, h = c.height;
        std::vector<TunnelPoint> field(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) field[static_cast<size_t>(y) * w + x] = tunnelAt(u, x, y, w, h);
        }
        auto at = [&](int x, int y) -> const TunnelPoint& { return field[static_cast<size_t>(y) * w + x]; };

        int judged = 0, lit = 0, dark = 0, bad = 0;
        float worst = 0.0f;
        for (int y = 1; y + 1 < h; ++y) {
            for (int x = 1; x + 1 < w; ++x) {
                // Differences of the ring coordinate and of the angle (wrapped,
                // as the seam-free derivative sees it) over the 3x3 block.
                float ringDx[2] = {1e30f, 0.0f}, ringDy[2] = {1e30f, 0.0f};
                float angleDx[2] = {1e30f, 0.0f}, angleDy[2] = {1e30f, 0.0f};
                for (int j = -1; j <= 1; ++j) {
                    for (int i = -1; i <= 0; ++i) {
                        const float rdx = std::fabs(at(x + i + 1, y + j).ringCoord - at(x + i, y + j).ringCoord);
                        const float rdy = std::fabs(at(x + j, y + i + 1).ringCoord - at(x + j, y + i).ringCoord);
                        const float adx = std::fabs(wrappedAngle(at(x + i + 1, y + j).a - at(x + i, y + j).a));
                        const float ady = std::fabs(wrappedAngle(at(x + j, y + i + 1).a - at(x + j, y + i).a));
                        ringDx[0] = std::min(ringDx[0], rdx), ringDx[1] = std::max(ringDx[1], rdx);
                        ringDy[0] = std::min(ringDy[0], rdy), ringDy[1] = std::max(ringDy[1], rdy);
                        angleDx[0] = std::min(angleDx[0], adx), angleDx[1] = std::max(angleDx[1], adx);
                        angleDy[0] = std::min(angleDy[0], ady), angleDy[1] = std::max(angleDy[1], ady);
                    }
                }
                const Bounds ringFw{ringDx[0] + ringDy[0], ringDx[1] + ringDy[1]};
                const float perTurn = static_cast<float>(u.segments) / kTau;
                const Bounds segFw{(angleDx[0] + angleDy[0]) * perTurn, (angleDx[1] + angleDy[1]) * perTurn};

                const TunnelPoint& p = at(x, y);
                // Half-way between two rings the colour changes: float rounding
                // may put the GPU's point on either side.
                if (std::fabs(fract(p.ringCoord) - 0.5f) < 1e-3f) continue;
                const Bounds ring = lineWeights(p.ringCoord, ringFw, widthPx, u.glow);
                const Bounds segment = u.segments > 0 ? lineWeights(p.segCoord, segFw, widthPx, u.glow) : Bounds{0, 0};

                const bool even = std::fmod(std::floor(p.ringCoord + 0.5f), 2.0f) < 1.0f;
                const V3 ringColour = even ? u.colour1 : u.colour2;
                const V3 segmentColour = mix3(u.colour1, u.colour2, 0.5f + 0.5f * std::sin(p.depth * 0.8f));
                const float gain = smoothstep(0.0f, mixf(0.04f, 0.6f, u.fog), p.r) * u.brightness;
                // Every colour channel grows with both weights, and so does alpha.
                const V3 lowLight = (ringColour * ring.lo + segmentColour * segment.lo) * gain;
                const V3 highLight = (ringColour * ring.hi + segmentColour * segment.hi) * gain;
                auto rgba = [&](V3 light) {
                    const std::array<float, 3> rgb = {std::clamp(light.x, 0.0f, 1.0f),
                                                      std::clamp(light.y, 0.0f, 1.0f),
                                                      std::clamp(light.z, 0.0f, 1.0f)};
                    const float alpha = u.transparent == 1 ? std::max({rgb[0], rgb[1], rgb[2]}) : 1.0f;
                    return std::array<float, 4>{rgb[0], rgb[1], rgb[2], alpha};
                };
                const std::array<float, 4> lo = rgba(lowLight), hi = rgba(highLight);
                // Where the spread of derivatives leaves the weight open by more
                // than 2 LSB the evaluation cannot tell.
                bool open = false;
                for (int ch = 0; ch < 4; ++ch) open = open || hi[ch] - lo[ch] > 2.0f * kLsb;
                if (open) continue;

                ++judged;
                const bool none = hi[0] == 0.0f && hi[1] == 0.0f && hi[2] == 0.0f;
                dark += none;
                lit += std::max({lo[0], lo[1], lo[2]}) > 0.3f;
                const float* got = &px[(static_cast<size_t>(y) * w + x) * 4];
                float diff = 0.0f;
                for (int ch = 0; ch < 4; ++ch) {
                    diff = std::max({diff, lo[ch] - got[ch], got[ch] - hi[ch]});
                }
                worst = std::max(worst, diff);
                if (none) {
                    if (diff != 0.0f) ++bad;  // no core, no halo: exactly the background
                } else if (diff > kLsb) {
                    // llvmpipe: half an LSB from float-to-unorm rounding, the rest of
                    // 1 LSB for its atan, cos, sin and exp against the C++ maths
                    ++bad;
                }
            }
        }
        EXPECT_EQ(bad, 0) << "worst difference " << worst / kLsb << " LSB";
        EXPECT_GT(judged, w * h / 3) << "too few pixels to judge";
        EXPECT_GT(lit, 100) << "too few pixels on a line's centre to judge";
        if (u.glow == 0.0f) {
            EXPECT_GT(dark, 1000) << "too few pixels clear of every line to judge";
        }
        finish(instance);
    }
}

// Rings and lines crowd into the vanishing point and fog darkens it: the
// pixels within 2 of it are exactly background, wherever it is put.
TEST_F(NeonTunnelTest, TheVanishingPointIsBackground) {
    std::unique_ptr<Library> lib = load("KelvaroFX_NeonTunnel");
    ASSERT_TRUE(lib);

    struct Case {
        const char* what;
        int width, height;
        float centerX, centerY;
        int geometry;
        float zoom;
        int transparent;
    };
    const Case cases[] = {
        {"centre, on a pixel corner",        640, 360, 0.5f,  0.5f, 0, 1.0f,  0},
        // p is exactly 0 at that pixel, where atan has no angle to give
        {"centre, on a pixel centre",        321, 181, 0.5f,  0.5f, 0, 1.0f,  0},
        {"on a pixel centre, transparent",   321, 181, 0.5f,  0.5f, 2, 1.0f,  1},
        {"lower left, square",               640, 360, 0.25f, 0.2f, 2, 4.0f,  0},
        {"upper right, hexagon, zoomed out", 640, 360, 0.8f,  0.9f, 3, 0.25f, 1},
        {"top-left corner of the output",    640, 360, 0.0f,  1.0f, 4, 1.0f,  0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Instance> instance = instantiate(*lib, c.width, c.height);
        ASSERT_TRUE(instance);
        Framebuffer fb = output(c.width, c.height);
        // The thinnest fog, the widest and brightest lines, the most of them.
        const std::pair<FFUInt32, float> settings[] = {
            {kGeometry, static_cast<float>(c.geometry)}, {kCenterX, c.centerX}, {kCenterY, c.centerY},
            {kZoom, c.zoom}, {kFog, 0.0f}, {kGlow, 1.0f}, {kLineWidth, 1.0f}, {kSegments, 32.0f},
            {kRings, 20.0f}, {kBrightness, 2.0f}, {kBackground, static_cast<float>(c.transparent)},
        };
        for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);
        std::vector<float> px;
        for (int k = 0; k < 40; ++k) px = frameAt(*instance, fb, kStep * k);

        const float vx = c.centerX * static_cast<float>(c.width), vy = c.centerY * static_cast<float>(c.height);
        const float alpha = c.transparent ? 0.0f : 1.0f;
        int near = 0, bad = 0, lit = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const float* p = &px[(static_cast<size_t>(y) * c.width + x) * 4];
                const bool background = p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f && p[3] == alpha;
                lit += !background;
                if (std::hypot(static_cast<float>(x) + 0.5f - vx, static_cast<float>(y) + 0.5f - vy) > 2.0f) continue;
                ++near;
                if (!background) ++bad;
            }
        }
        EXPECT_GE(near, 3);
        EXPECT_EQ(bad, 0) << "light at the vanishing point";
        EXPECT_GT(lit, c.width * c.height / 10) << "the tunnel itself is missing";
        finish(instance);
    }
}

TEST_F(NeonTunnelTest, SpeedAndSpinZeroGiveAStillPicture) {
    std::unique_ptr<Library> lib = load("KelvaroFX_NeonTunnel");
    ASSERT_TRUE(lib);
    constexpr int kW = 64, kH = 40;
    std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
    ASSERT_TRUE(instance);
    Framebuffer fb = output(kW, kH);
    ASSERT_EQ(instance->setParam(kSpeed, 0.0f), FF_SUCCESS);
    ASSERT_EQ(instance->setParam(kSpin, 0.0f), FF_SUCCESS);
    // Two seconds of frames: the smoothed speed has landed on 0.
    expectStillAfterSettling(*instance, fb);
    finish(instance);
}

}  // namespace
