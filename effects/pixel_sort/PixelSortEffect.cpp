/*
 * Sorts pixels on the GPU in several draws per frame. render() copies the input into the first of
 * two offscreen targets, lets sort passes read one target and write the other in turn, and finally
 * draws input and sorted result together through the main shader. update() advances the phase that
 * render() uses to narrow the brightness band. initResources() has to compile the copy and sort
 * shaders before render() can use them, and releaseResources() frees them along with both targets.
 */
#include "effects/pixel_sort/PixelSortEffect.h"

#include "framework/Registration.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"

#include <algorithm>
#include <cmath>

namespace kelvaro {

extern const char* const pixelSortBody;
extern const char* const pixelSortCopyBody;
extern const char* const pixelSortPassBody;

namespace {

enum Param : uint32_t { Direction, ThresholdLow, ThresholdHigh, Length, Animate, Blend };

// Must match STEPS in sort_pass.frag.
constexpr int kStepsPerPass = 4;

std::vector<std::string> directionNames() {
    return {"Left to Right", "Right to Left", "Bottom to Top", "Top to Bottom"};
}

// The offscreen passes must overwrite their target whatever blending or
// scissoring the host left on for its own framebuffer.
class ScopedOffscreenRaster {
public:
    // Both flags are read in the initialisers, before either state is switched off, so the
    // destructor turns back on just what was on.
    ScopedOffscreenRaster() : blend(glIsEnabled(GL_BLEND)), scissor(glIsEnabled(GL_SCISSOR_TEST)) {
        if (blend) glDisable(GL_BLEND);
        if (scissor) glDisable(GL_SCISSOR_TEST);
    }
    ~ScopedOffscreenRaster() {
        if (blend) glEnable(GL_BLEND);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    ScopedOffscreenRaster(const ScopedOffscreenRaster&) = delete;
    ScopedOffscreenRaster& operator=(const ScopedOffscreenRaster&) = delete;

private:
    GLboolean blend;
    GLboolean scissor;
};

}  // namespace

PixelSortEffect::PixelSortEffect(const PluginMetadata* metadata_) : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(OptionParam(Direction,     "Direction",      directionNames(), 0));
    descs.push_back(FloatParam (ThresholdLow,  "Threshold Low",  0.25f, 0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam (ThresholdHigh, "Threshold High", 0.8f,  0.0f, 1.0f, 0.05f));
    descs.push_back(IntParam   (Length,        "Length",         24,    1,    256));
    descs.push_back(FloatParam (Animate,       "Animate",        0.0f,  0.0f, 2.0f, 0.05f));
    descs.push_back(FloatParam (Blend,         "Blend",          1.0f,  0.0f, 1.0f, 0.05f));

    ModulationConfig config;
    config.targets = {ThresholdLow, ThresholdHigh, Length, Animate, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Threshold Low
    config.mod1Depth = -0.3f;
    config.mod2Source = static_cast<int32_t>(ModSource::LFO);
    config.mod2Target = 1;  // Threshold High
    config.mod2Depth = 0.2f;
    setupParameters(std::move(descs), config);
}

const char* PixelSortEffect::fragmentBody() { return pixelSortBody; }

void PixelSortEffect::setUniforms(ffglex::FFGLShader& shader) { shader.Set("uBlend", paramValue(Blend)); }

void PixelSortEffect::update(float dt) {
    animPhase += static_cast<double>(paramValue(Animate)) * static_cast<double>(dt);
}

bool PixelSortEffect::initResources() {
    animPhase = 0.0;
    return compileShader(copyShader, pixelSortCopyBody, "copy") &&
           compileShader(sortShader, pixelSortPassBody, "sort pass");
}

void PixelSortEffect::releaseResources() {
    copyShader.FreeGLResources();
    sortShader.FreeGLResources();
    targets[0].release();
    targets[1].release();
}

FFUInt32 PixelSortEffect::render(const FFGLTextureStruct& input) {
    const int width = static_cast<int>(input.Width);
    const int height = static_cast<int>(input.Height);
    const GLenum format = pickInternalFormat(input.Handle);
    // Both targets must fit the input's size and format before anything is drawn. A failure
    // returns before the viewport or raster state is changed, so there is nothing to restore.
    if (!targets[0].ensure(width, height, static_cast<int>(format)) ||
        !targets[1].ensure(width, height, static_cast<int>(format))) {
        return FF_FAIL;
    }

    GLint hostViewport[4] = {0, 0, 0, 0};
    // Has to be read before the first glViewport below: the scoped bindings do not restore the
    // viewport, and the final draw needs the host's.
    glGetIntegerv(GL_VIEWPORT, hostViewport);
    int src = 0;
    {
        // Ends with this block, so the composite is drawn with the host's own blend and scissor
        // settings.
        ScopedOffscreenRaster raster;
        glViewport(0, 0, width, height);

        {
            ffglex::ScopedFBOBinding framebuffer(targets[0].fbo, ffglex::ScopedFBOBinding::RestorePrevious);
            ffglex::ScopedShaderBinding program(copyShader.GetGLID());
            ffglex::ScopedSamplerActivation unit(0);
            ffglex::Scoped2DTextureBinding texture(input.Handle);
            setInputUniforms(copyShader, input, 0);
            quad.Draw();
        }

        const float a = paramValue(ThresholdLow);
        const float b = paramValue(ThresholdHigh);
        const float lo = std::min(a, b);
        const float hi = std::max(a, b);
        const float depth = std::clamp(4.0f * paramValue(Animate), 0.0f, 1.0f);
        const float c = std::cos(wrapPhase(animPhase, 1.0) * 6.2831855f);
        // k scales the width of the band and stays between 0 and 1. With Animate at 0, depth is 0
        // and k is 1 whatever the phase. With Animate at 0.1, depth is 0.4, so at c = -1 k falls
        // to 0.6 and a band from 0.25 to 0.8 ends at 0.58.
        const float k = (0.5f + 0.5f * c) * depth + (1.0f - depth);
        const int direction = paramInt(Direction);

        ffglex::ScopedShaderBinding program(sortShader.GetGLID());
        sortShader.Set("uState", 0);
        // Directions 2 and 3 run vertically, 1 and 3 sort descending, which ties these two tests
        // to the order of directionNames().
        sortShader.Set("uVertical", direction >= 2 ? 1 : 0);
        sortShader.Set("uDescending", direction == 1 || direction == 3 ? 1 : 0);
        sortShader.Set("uLow", lo);
        sortShader.Set("uHigh", lo + (hi - lo) * k);

        const int steps = paramInt(Length);
        // Length 10 takes three passes of 4, 4 and 2 steps and leaves the result in target 1; the
        // default 24 takes six and ends in target 0.
        for (int done = 0; done < steps; done += kStepsPerPass) {
            // OpenGL leaves the result undefined when a texture is read while it is being drawn
            // to, so source and destination must differ.
            const int dst = 1 - src;
            ffglex::ScopedFBOBinding framebuffer(targets[dst].fbo, ffglex::ScopedFBOBinding::RestorePrevious);
            ffglex::ScopedSamplerActivation unit(0);
            ffglex::Scoped2DTextureBinding texture(targets[src].texture);
            // done grows by kStepsPerPass, so with an even step count the parity is 0 on each
            // pass; an odd count would make it alternate.
            sortShader.Set("uParity", done & 1);
            sortShader.Set("uSteps", std::min(steps - done, kStepsPerPass));
            quad.Draw();
            src = dst;
        }
    }
    glViewport(hostViewport[0], hostViewport[1], hostViewport[2], hostViewport[3]);

    ffglex::ScopedShaderBinding program(mainShader.GetGLID());
    // A bind applies to the active unit, so each unit is activated before its texture is bound:
    // the input on 0 and the sorted picture on 1, matching the sampler values set below.
    ffglex::ScopedSamplerActivation unit0(0);
    ffglex::Scoped2DTextureBinding inputTexture(input.Handle);
    ffglex::ScopedSamplerActivation unit1(1);
    ffglex::Scoped2DTextureBinding sortedTexture(targets[src].texture);
    setInputUniforms(mainShader, input, 0);
    mainShader.Set("uSorted", 1);
    setFrameUniforms();
    mainShader.Set("uBlend", paramValue(Blend));
    quad.Draw();
    return FF_SUCCESS;
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE05",
    "KV Pixel Sort",
    PluginKind::Effect,
    1,
    0,
    "Brightness-threshold pixel sorting along rows or columns, computed on the GPU.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<PixelSortEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
