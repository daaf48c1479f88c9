// The particle field's pictures against a C++ evaluation of its hashed cells
// and layers, and what must hold whatever the hashes give: hard edges two
// screen pixels wide in every layer, the base hue at zero colour variation, a
// still picture at zero speed, drift along the chosen direction.
#include "ReplayMaths.h"
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvtest::fract;
using kvtest::kvMix3;
using kvtest::latticeBits;
using kvtest::mixf;
using kvtest::SmoothedValue;
using kvtest::smoothstep;
using kvtest::U3;
using kvtest::V3;
using kvtest::wrapPhase;
using namespace kvtest::sources;

// Renders the plug-in through a host at fixed 1/16 s steps and judges the last frame, or two
// frames a known time apart. The first test repeats the plug-in's per-frame smoothing and
// integration, fills a ParticleUniforms with the result and lets particlePixel, which sums
// particleLayer over three or four layers, predict the picture. The other tests need no
// prediction: they check colour ratios, stillness and the direction of movement. Order matters
// throughout: parameters are set before the first frame, and frames follow without gaps, because
// the picture depends on the whole history of host times.
constexpr float kTau = 6.28318530717959f;
constexpr double kStep = 1.0 / 16.0;  // exact in binary, below the 0.1 s clamp

// The values are the indices handed to setParam, counting from kCount = 0 to kBackground = 12.
// Inserting or moving a name redirects the settings after it to other parameters.
enum Param : FFUInt32 {
    kCount, kSize, kSpeed, kDirection, kMotion, kRed, kGreen, kBlue,
    kVariation, kGlow, kTwinkle, kBrightness, kBackground,
};

// What one frame is drawn from: values after smoothing and integration, not the settings as the
// host sent them.
struct ParticleUniforms {
    float count = 0.5f;
    float size = 0.3f;
    // Speed integrated over time. Wobble, twinkle, swirl and warp all read it, so they stop
    // together when the speed is 0.
    float phase = 0.0f;
    // In output heights, the unit of py in particlePixel; only motion 0 reads it.
    float driftX = 0.0f, driftY = 0.0f;
    // 0 shifts the layers by the drift, 1 only widens the wobble inside the cells, 2 rotates the
    // layers, 3 zooms four layers towards the viewer.
    int motion = 0;
    V3 colour{0.45f, 0.8f, 1.0f};
    float variation = 0.3f;
    float glow = 0.5f;
    float twinkle = 0.3f;
    float brightness = 1.0f;
    int transparent = 0;
};

// Rotates the colour about the grey axis (1, 1, 1), so greys stay as they are and the channel sum
// is kept. A third of a turn takes red (1, 0, 0) to green (0, 1, 0). Half a turn gives (-1/3, 2/3,
// 2/3): channels may go negative, and particlePixel clamps only after summing.
V3 hueRotate(V3 c, float turns) {
    // 1/sqrt(3), which makes the axis (k, k, k) a unit vector; the rotation formula relies on that
    // length.
    const float k = 0.57735027f;
    const float a = turns * kTau;
    const float ca = std::cos(a), sa = std::sin(a);
    // Cross product of the axis and the colour, in that order; swapping the operands would turn
    // the hue the other way.
    const V3 cross{k * c.z - k * c.y, k * c.x - k * c.z, k * c.y - k * c.x};
    const float along = k * c.x + k * c.y + k * c.z;
    return c * ca + cross * sa + V3{k, k, k} * (along * (1.0f - ca));
}

float cellsPerHeight(const ParticleUniforms& u) { return mixf(5.0f, 36.0f, u.count); }

// The particles of the 3x3 cells around p (a layer's own coordinates, output
// heights): visit(d, radius, r2) with d the distance from p, in cell widths.
template <class Visit>
void forEachParticle(const ParticleUniforms& u, float px, float py, float seed, Visit&& visit) {
    const float cells = cellsPerHeight(u);
    const float qx = px * cells, qy = py * cells;
    const float bx = std::floor(qx), by = std::floor(qy);
    const float wobbleAmount = u.motion == 1 ? 0.2f : 0.07f;
    const float unit = 1.0f / 65535.0f;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            const float idx = bx + static_cast<float>(x), idy = by + static_cast<float>(y);
            const U3 h = kvMix3(latticeBits(static_cast<int>(idx), static_cast<int>(idy), static_cast<int>(seed)));
            const V3 r{static_cast<float>(h.x >> 16u) * unit, static_cast<float>(h.y >> 16u) * unit,
                       static_cast<float>(h.z >> 16u) * unit};
            if (r.z > 0.3f + 0.7f * u.count) continue;
            const V3 r2{static_cast<float>(h.x & 0xFFFFu) * unit, static_cast<float>(h.y & 0xFFFFu) * unit,
                        static_cast<float>(h.z & 0xFFFFu) * unit};
            const float wx = std::sin(u.phase * (0.6f + r2.x) + r.x * kTau) * wobbleAmount;
            const float wy = std::cos(u.phase * (0.5f + r2.y) + r.y * kTau) * wobbleAmount;
            const float cx = idx + 0.5f + (r.x - 0.5f) * 0.4f + wx;
            const float cy = idy + 0.5f + (r.y - 0.5f) * 0.4f + wy;
            const float radius = mixf(0.03f, 0.2f, u.size) * (0.5f + r2.z);
            visit(std::sqrt((qx - cx) * (qx - cx) + (qy - cy) * (qy - cy)), radius, r2);
        }
    }
}

// One screen pixel in cell widths of a layer that the caller enlarged by scale.
float layerPixel(const ParticleUniforms& u, float scale, float height) { return cellsPerHeight(u) * scale / height; }

V3 particleLayer(const ParticleUniforms& u, float px, float py, float seed, float scale, float height) {
    const float pixel = layerPixel(u, scale, height);
    V3 sum{0.0f, 0.0f, 0.0f};
    forEachParticle(u, px, py, seed, [&](float d, float radius, const V3& r2) {
        if (d > 4.0f * radius + pixel) return;
        const float core = 1.0f - smoothstep(radius - pixel, radius + pixel, d);
        const float halo = u.glow * 0.6f * std::exp(-d * d / (radius * radius * 3.0f + 1e-5f));
        const float twinkle =
            1.0f - u.twinkle * (0.5f + 0.5f * std::sin(u.phase * (3.0f + 5.0f * r2.x) + r2.y * kTau));
        sum = sum + hueRotate(u.colour, (r2.x - 0.5f) * u.variation) * ((core + halo) * twinkle);
    });
    return sum;
}

// Where a pixel falls in one layer: the point in the layer's coordinates, and
// the layer's scale, seed and weight.
struct LayerPoint {
    float x, y, scale, seed, weight;
};

struct LayerPoints {
    std::array<LayerPoint, 4> at;
    int count = 0;
    const LayerPoint* begin() const { return at.data(); }
    const LayerPoint* end() const { return at.data() + count; }
};

// The layers at the centre of pixel (x, y), y counted from the bottom.
LayerPoints layersAtPixel(const ParticleUniforms& u, int x, int y, int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float aspect = w / std::max(h, 1.0f);
    const float px = ((static_cast<float>(x) + 0.5f) / w - 0.5f) * aspect;
    const float py = (static_cast<float>(y) + 0.5f) / h - 0.5f;
    LayerPoints layers;
    if (u.motion == 3) {
        for (int i = 0; i < 4; ++i) {
            const float t = u.phase * 0.15f + static_cast<float>(i) * 0.25f;
            const float z = fract(t);
            const float generation = std::floor(t);
            const float scale = mixf(5.0f, 0.4f, z);
            const float fade = smoothstep(0.0f, 0.2f, z) * (1.0f - smoothstep(0.8f, 1.0f, z));
            const float seed = static_cast<float>(i) * 40.0f + generation * 160.0f + 2.0f;
            layers.at[layers.count++] = {px * scale, py * scale, scale, seed, fade};
        }
    } else {
        for (int layer = 0; layer < 3; ++layer) {
            const float fl = static_cast<float>(layer);
            float qx = px, qy = py;
            if (u.motion == 0) {
                qx -= u.driftX * (1.0f - 0.3f * fl);
                qy -= u.driftY * (1.0f - 0.3f * fl);
            } else if (u.motion == 2) {
                const float a = u.phase * 0.2f * (1.0f - 0.3f * fl);
                const float c = std::cos(a), s = std::sin(a);
                const float rx = c * qx - s * qy, ry = s * qx + c * qy;
                qx = rx;
                qy = ry;
            }
            const float scale = 1.0f + 0.5f * fl;
            layers.at[layers.count++] = {qx * scale + fl * 17.3f, qy * scale + fl * 17.3f, scale, fl * 40.0f + 2.0f,
                                         1.0f - 0.3f * fl};
        }
    }
    return layers;
}

// Premultiplied RGBA at the centre of pixel (x, y), y counted from the bottom.
std::array<float, 4> particlePixel(const ParticleUniforms& u, int x, int y, int width, int height) {
    V3 colour{0.0f, 0.0f, 0.0f};
    for (const LayerPoint& l : layersAtPixel(u, x, y, width, height)) {
        colour = colour + particleLayer(u, l.x, l.y, l.seed, l.scale, static_cast<float>(height)) * l.weight;
    }
    colour = colour * u.brightness;
    const float r = std::clamp(colour.x, 0.0f, 1.0f), g = std::clamp(colour.y, 0.0f, 1.0f),
                b = std::clamp(colour.z, 0.0f, 1.0f);
    return {r, g, b, u.transparent == 1 ? std::max({r, g, b}) : 1.0f};
}

// Settings as a host would send them. The frame count also fixes the time compared: 12 frames end
// at 11/16 s, while values may still be gliding to their targets.
struct ParticleCase {
    const char* what;
    int width, height;
    float count, size, speed, direction;
    int motion;
    V3 colour;
    float variation, glow, twinkle, brightness;
    int transparent;
    int frames;  // rendered at host times 0, 1/16, 2/16, ...
};

class ParticleFieldTest : public SourceFixture {
protected:
    // Draws the case's frames and gives the last, with the uniforms the
    // plug-in integrated for it from the host's times: the smoothed values,
    // the phase and the drift with its remainder.
    static void renderCase(Library& lib, const ParticleCase& c, std::vector<float>& px, ParticleUniforms& u) {
        std::unique_ptr<Instance> instance = instantiate(lib, c.width, c.height);
        ASSERT_TRUE(instance);
        Framebuffer fb = output(c.width, c.height);
        const std::pair<FFUInt32, float> settings[] = {
            {kCount, c.count}, {kSize, c.size}, {kSpeed, c.speed}, {kDirection, c.direction},
            {kMotion, static_cast<float>(c.motion)}, {kRed, c.colour.x}, {kGreen, c.colour.y}, {kBlue, c.colour.z},
            {kVariation, c.variation}, {kGlow, c.glow}, {kTwinkle, c.twinkle}, {kBrightness, c.brightness},
            {kBackground, static_cast<float>(c.transparent)},
        };
        for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);

        SmoothedValue size{0.3f, c.size, 0.1f, 1.0f}, speed{1.0f, c.speed, 0.1f, 4.0f},
            variation{0.3f, c.variation, 0.1f, 1.0f}, glow{0.5f, c.glow, 0.1f, 1.0f},
            twinkle{0.3f, c.twinkle, 0.1f, 1.0f}, brightness{1.0f, c.brightness, 0.05f, 2.0f};
        double phase = 0.0, driftX = 0.0, driftY = 0.0;
        for (int k = 0; k < c.frames; ++k) {
            px = frameAt(*instance, fb, kStep * k);
            const float dt = k == 0 ? 0.0f : static_cast<float>(kStep);
            for (SmoothedValue* v : {&size, &speed, &variation, &glow, &twinkle, &brightness}) v->step(dt);
            const double step = static_cast<double>(speed.current) * static_cast<double>(dt);
            phase += step;
            const double angle = static_cast<double>(c.direction * 0.017453292f);
            driftX = std::fmod(driftX + std::cos(angle) * step * 0.12, 4096.0);
            driftY = std::fmod(driftY + std::sin(angle) * step * 0.12, 4096.0);
        }

        u.count = c.count;
        u.size = size.current;
        u.phase = wrapPhase(phase, 4096.0);
        u.driftX = static_cast<float>(driftX);
        u.driftY = static_cast<float>(driftY);
        u.motion = c.motion;
        u.colour = c.colour;
        u.variation = variation.current;
        u.glow = glow.current;
        u.twinkle = twinkle.current;
        u.brightness = brightness.current;
        u.transparent = c.transparent;
        finish(instance);
    }
};

TEST_F(ParticleFieldTest, MatchesTheHashedCellsAndLayers) {
    std::unique_ptr<Library> lib = load("KelvaroFX_ParticleField");
    ASSERT_TRUE(lib);
    const V3 base{0.45f, 0.8f, 1.0f}, warm{1.0f, 0.3f, 0.1f};

    // Non-square outputs, so a lost aspect factor or a y-flip shows.
    const ParticleCase cases[] = {
        {"drift upwards, defaults",        80, 48, 0.5f, 0.3f, 1.0f, 90.0f,  0, base, 0.3f, 0.5f, 0.3f, 1.0f, 0, 12},
        {"drift right, every cell full",   80, 48, 1.0f, 0.3f, 2.0f, 0.0f,   0, base, 0.3f, 0.5f, 0.3f, 1.0f, 0, 16},
        {"drift down and left, sparse",    80, 48, 0.0f, 1.0f, 4.0f, 225.0f, 0, base, 0.3f, 0.5f, 0.3f, 1.0f, 0, 24},
        {"float, large particles",         80, 48, 0.3f, 1.0f, 2.0f, 90.0f,  1, base, 0.3f, 0.5f, 0.3f, 1.0f, 0, 24},
        {"swirl",                          80, 48, 0.5f, 0.5f, 4.0f, 90.0f,  2, base, 0.3f, 0.5f, 0.3f, 1.0f, 0, 32},
        // phase 9 and more: the first layers have come back with new seeds
        {"warp",                           80, 48, 0.5f, 0.5f, 4.0f, 90.0f,  3, base, 0.3f, 0.5f, 0.3f, 1.0f, 0, 40},
        {"hard discs, steady, tiny",       80, 48, 0.7f, 0.0f, 1.0f, 30.0f,  0, base, 0.3f, 0.0f, 0.0f, 1.0f, 0, 16},
        {"full twinkle and variation",     80, 48, 0.5f, 0.6f, 1.0f, 300.0f, 0, warm, 1.0f, 1.0f, 1.0f, 1.0f, 0, 20},
        {"transparent background",         80, 48, 0.5f, 0.5f, 1.0f, 90.0f,  0, base, 0.3f, 0.5f, 0.3f, 1.0f, 1, 12},
        {"portrait output",                48, 80, 0.5f, 0.5f, 1.0f, 135.0f, 2, base, 0.3f, 0.5f, 0.3f, 1.0f, 0, 16},
        {"brightness 2 saturates",         80, 48, 0.5f, 0.5f, 1.0f, 90.0f,  0, base, 0.3f, 1.0f, 0.3f, 2.0f, 1, 24},
    };

    for (const ParticleCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> px;
        ParticleUniforms u;
        renderCase(*lib, c, px, u);
        if (HasFatalFailure()) return;

        // llvmpipe: half an LSB from float-to-unorm rounding, the rest of 1 LSB
        // for its sin, cos and exp against the C++ maths
        const PictureMatch m = matchPicture(
            px, c.width, c.height, [&](int x, int y) { return particlePixel(u, x, y, c.width, c.height); }, kLsb);
        EXPECT_EQ(m.bad, 0) << "worst difference " << m.worst / kLsb << " LSB";
        EXPECT_GT(m.lit, 0) << "nothing to compare: the case draws no particle";
    }
}

// At Glow 0 a particle is its core alone: full inside the radius, 0 outside,
// with a smoothstep from one screen pixel inside the radius to one outside,
// whatever the scale of its layer. The ramp's width is fitted to the picture
// around one layer's particles, where no other particle comes near.
TEST_F(ParticleFieldTest, HardEdgesRampOverTwoScreenPixelsInEveryLayer) {
    std::unique_ptr<Library> lib = load("KelvaroFX_ParticleField");
    ASSERT_TRUE(lib);
    constexpr int kW = 240, kH = 160;
    constexpr float kReach = 4.0f;  // screen pixels either side of the radius that the fit looks at
    const V3 white{1.0f, 1.0f, 1.0f};

    struct EdgeCase {
        const char* what;
        int motion, layer;
        float scale;       // the layer's, in the last frame
        float brightness;  // so that the layer's full core stays below 1
    };
    // 21 frames at Speed 1 end at phase 1.25, where Warp layer 0 is at depth
    // 0.1875 (far, fully in) and layer 3 at 0.9375 (near, fading out).
    const EdgeCase cases[] = {
        {"front layer",       0, 0, 1.0f,    1.0f},
        {"middle layer",      0, 1, 1.5f,    1.4f},
        {"back layer, swirl", 2, 2, 2.0f,    2.0f},
        {"warp, far",         3, 0, 4.1375f, 1.0f},
        {"warp, near",        3, 3, 0.6875f, 2.0f},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Count 0 for few overlaps, Size 1 for discs several pixels wide; no
        // twinkle or hue shift, so a pixel's value is its coverage.
        const ParticleCase pc{c.what, kW, kH, 0.0f, 1.0f, 1.0f, 90.0f, c.motion, white, 0.0f, 0.0f, 0.0f,
                              c.brightness, 0, 21};
        std::vector<float> px;
        ParticleUniforms u;
        renderCase(*lib, pc, px, u);
        if (HasFatalFailure()) return;
        ASSERT_NEAR(layersAtPixel(u, 0, 0, kW, kH).at[c.layer].scale, c.scale, 1e-4f);

        std::vector<std::pair<float, float>> ramp;  // (screen pixels outside the radius, coverage)
        PictureMatch m;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                int nearby = 0, owner = -1;
                float outside = 0.0f, amplitude = 0.0f;
                const LayerPoints layers = layersAtPixel(u, x, y, kW, kH);
                for (int i = 0; i < layers.count; ++i) {
                    const LayerPoint& l = layers.at[i];
                    const float pixel = layerPixel(u, l.scale, static_cast<float>(kH));
                    forEachParticle(u, l.x, l.y, l.seed, [&](float d, float radius, const V3&) {
                        if ((d - radius) / pixel >= kReach) return;
                        ++nearby;
                        owner = i;
                        outside = (d - radius) / pixel;
                        amplitude = l.weight * u.brightness;
                    });
                }
                if (nearby != 1 || owner != c.layer || outside <= -kReach) continue;
                ASSERT_LE(amplitude, 1.0f) << "the core saturates: coverage cannot be read";
                const float* got = &px[(static_cast<size_t>(y) * kW + x) * 4];
                ramp.emplace_back(outside, got[0] / amplitude);
                const std::array<float, 4> want = particlePixel(u, x, y, kW, kH);
                for (int ch = 0; ch < 3; ++ch) {
                    const float diff = std::fabs(got[ch] - want[ch]);
                    m.worst = std::max(m.worst, diff);
                    // llvmpipe: half an LSB from float-to-unorm rounding, the rest for its float maths
                    m.bad += diff > kLsb;
                }
            }
        }
        ASSERT_GT(ramp.size(), 100u) << "too few edge pixels to fit a width";

        // The half-width a of 1 - smoothstep(-a, a, outside) that fits best.
        float best = 0.0f, bestError = INFINITY;
        for (int k = 1; k <= 1000; ++k) {
            const float a = 0.005f * static_cast<float>(k);
            float error = 0.0f;
            for (const auto& [outside, coverage] : ramp) {
                const float e = coverage - (1.0f - smoothstep(-a, a, outside));
                error += e * e;
            }
            if (error < bestError) {
                bestError = error;
                best = a;
            }
        }
        // the fit lands on 2 to its 0.01 step; 8-bit coverage may move it by hundredths
        EXPECT_NEAR(2.0f * best, 2.0f, 0.1f) << "ramp width in screen pixels, from " << ramp.size() << " pixels";
        EXPECT_EQ(m.bad, 0) << "edge pixels off the model by up to " << m.worst / kLsb << " LSB";
    }
}

// Without colour variation every particle has the base colour: only its
// brightness varies, so every pixel is a multiple of the base colour.
TEST_F(ParticleFieldTest, ColorVariationZeroShowsOnlyTheBaseHue) {
    std::unique_ptr<Library> lib = load("KelvaroFX_ParticleField");
    ASSERT_TRUE(lib);
    constexpr int kW = 96, kH = 64;
    Framebuffer fb = output(kW, kH);

    struct Case {
        const char* what;
        V3 colour;
        int motion;
        float variation;
        bool baseHueOnly;
    };
    // Brightness 0.15 keeps sums of overlapping particles below 1 (far Warp
    // particles, smaller than a pixel, blur into several to a pixel), so no
    // channel saturates and the ratios survive.
    const Case cases[] = {
        {"red, drift",                  {1.0f, 0.0f, 0.0f}, 0, 0.0f, true},
        {"orange, swirl",               {1.0f, 0.5f, 0.0f}, 2, 0.0f, true},
        {"sky, warp",                   {0.2f, 0.6f, 1.0f}, 3, 0.0f, true},
        {"red, full variation spreads", {1.0f, 0.0f, 0.0f}, 0, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
        ASSERT_TRUE(instance);
        const std::pair<FFUInt32, float> settings[] = {
            {kMotion, static_cast<float>(c.motion)}, {kRed, c.colour.x}, {kGreen, c.colour.y},
            {kBlue, c.colour.z}, {kVariation, c.variation}, {kBrightness, 0.15f}, {kCount, 0.8f}, {kSize, 0.8f},
        };
        for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);
        std::vector<float> px;
        for (int k = 0; k < 40; ++k) px = frameAt(*instance, fb, kStep * k);

        const float top = std::max({c.colour.x, c.colour.y, c.colour.z});
        const float share[3] = {c.colour.x / top, c.colour.y / top, c.colour.z / top};
        int offHue = 0, lit = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            const float brightest = std::max({px[i], px[i + 1], px[i + 2]});
            if (brightest < 20.0f * kLsb) continue;  // too dark to tell a ratio
            ++lit;
            for (int ch = 0; ch < 3; ++ch) {
                // each channel rounds to 8 bits on its own: 1 LSB either way
                if (std::fabs(px[i + ch] - share[ch] * brightest) > 1.01f * kLsb) {
                    ++offHue;
                    break;
                }
            }
        }
        EXPECT_GT(lit, 50) << "too few lit pixels to judge";
        if (c.baseHueOnly) {
            EXPECT_EQ(offHue, 0) << "pixels of another hue";
        } else {
            EXPECT_GT(offHue, lit / 10) << "variation 1 should spread the hues";
        }
        finish(instance);
    }
}

TEST_F(ParticleFieldTest, SpeedZeroGivesAStillPictureInEveryMotion) {
    std::unique_ptr<Library> lib = load("KelvaroFX_ParticleField");
    ASSERT_TRUE(lib);
    constexpr int kW = 64, kH = 40;
    Framebuffer fb = output(kW, kH);
    // Each motion reads the phase or the drift in its own way, so each gets its own instance and
    // check.
    for (int motion = 0; motion < 4; ++motion) {
        SCOPED_TRACE(lib->paramElementName(kMotion, static_cast<FFUInt32>(motion)));
        std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
        ASSERT_TRUE(instance);
        ASSERT_EQ(instance->setParam(kMotion, static_cast<float>(motion)), FF_SUCCESS);
        // The smoothed speed starts from 1 even though 0 is set before the first frame, so the
        // picture still moves at first and can be judged only after settling.
        ASSERT_EQ(instance->setParam(kSpeed, 0.0f), FF_SUCCESS);
        ASSERT_EQ(instance->setParam(kTwinkle, 1.0f), FF_SUCCESS);  // the most time-dependent setting
        // Two seconds of frames: the smoothed speed has landed on 0.
        expectStillAfterSettling(*instance, fb);
        finish(instance);
    }
}

// The front layer dominates the picture; it moves 0.12 output heights per
// second at Speed 1 along "Direction" (0 right, 90 up). Of the four axis
// shifts by that distance, the one along the direction matches best.
TEST_F(ParticleFieldTest, DriftMovesThePictureAlongTheDirection) {
    std::unique_ptr<Library> lib = load("KelvaroFX_ParticleField");
    ASSERT_TRUE(lib);
    constexpr int kW = 160, kH = 100;
    Framebuffer fb = output(kW, kH);
    constexpr double kSettle = 2.5;  // the smoothed speed has landed
    constexpr double kApart = 0.25;  // seconds between the two frames compared
    // 0.12 * 4 * 0.25 * 100 = 12 pixels, a whole number, so the front layer can be compared
    // without interpolation.
    const int shift = static_cast<int>(std::lround(0.12 * 4.0 * kApart * kH));
    // Ordered right, up, left, down, so that index d stands for direction 90 * d; the final
    // comparison depends on this order.
    const std::array<int, 2> shifts[4] = {{shift, 0}, {0, shift}, {-shift, 0}, {0, -shift}};

    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("Direction " + std::to_string(90 * d));
        std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
        ASSERT_TRUE(instance);
        // Few, large particles give clear shapes to match, and twinkle 0 keeps their brightness
        // from changing between the two frames.
        const std::pair<FFUInt32, float> settings[] = {
            {kDirection, 90.0f * static_cast<float>(d)}, {kSpeed, 4.0f}, {kCount, 0.2f}, {kSize, 1.0f},
            {kTwinkle, 0.0f},
        };
        for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);
        // Sixteenths are exact in binary, so the loop ends at 2.4375 and the frame at 2.5 is
        // rendered once, by the next line.
        for (double t = 0.0; t < kSettle; t += kStep) frameAt(*instance, fb, t);
        const std::vector<float> before = frameAt(*instance, fb, kSettle);
        // Renders the frames in between. A single jump of 0.25 s would meet the 0.1 s clamp, and
        // the drift would fall short of the 12 pixels.
        for (double t = kSettle + kStep; t < kSettle + kApart; t += kStep) frameAt(*instance, fb, t);
        const std::vector<float> after = frameAt(*instance, fb, kSettle + kApart);

        double mismatch[4] = {};
        for (int s = 0; s < 4; ++s) {
            const auto [sx, sy] = shifts[s];
            // The margin of one shift keeps the displaced pixel inside the picture for all four
            // directions, and all four sums cover the same area.
            for (int y = shift; y < kH - shift; ++y) {
                for (int x = shift; x < kW - shift; ++x) {
                    const size_t now = (static_cast<size_t>(y) * kW + x) * 4;
                    // If the picture moved by (sx, sy), what is now at (x, y) was at (x - sx, y -
                    // sy) before.
                    const size_t then = (static_cast<size_t>(y - sy) * kW + (x - sx)) * 4;
                    for (int ch = 0; ch < 3; ++ch) mismatch[s] += std::fabs(after[now + ch] - before[then + ch]);
                }
            }
        }
        // Only the smallest mismatch counts, not a perfect match: the deeper layers move about 8
        // and 5 pixels instead of 12, so a difference remains even for the right shift.
        const int best = static_cast<int>(std::min_element(mismatch, mismatch + 4) - mismatch);
        EXPECT_EQ(best, d) << "mismatch right " << mismatch[0] << ", up " << mismatch[1] << ", left " << mismatch[2]
                           << ", down " << mismatch[3];
        finish(instance);
    }
}

}  // namespace
