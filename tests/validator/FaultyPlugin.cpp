// A test-only source with one planted fault, chosen by KV_FAULT (a name), so
// that the validator can be shown to catch each kind of fault a real plug-in
// could ship with. "healthy" and "healthy_twin" have none.
#include "framework/PluginBase.h"

#include "framework/Registration.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"

#include <GL/glew.h>

#include <vector>

#ifndef KV_FAULT
#define KV_FAULT "healthy"
#endif

namespace kelvaro {
namespace {

// Walks both strings together and is true only if both end at the same place. With "healthy"
// planted, asking for "healthy_twin" stops at the planted terminator while name stands at '_', so
// a prefix does not match. A KV_FAULT that no call asks for behaves like "healthy".
constexpr bool fault(const char* name) {
    const char* planted = KV_FAULT;
    while (*planted && *planted == *name) {
        ++planted;
        ++name;
    }
    return *planted == *name;
}

// Reads only the colour and Level; Count, Enabled, Mode and Scale never reach the picture. Alpha
// stays 1 at any level.
const char* const kBody = R"GLSL(
uniform vec3 uColor;
uniform float uLevel;
void main() {
    fragColor = vec4(uColor * uLevel, 1.0);
}
)GLSL";

class FaultySource final : public PluginBase {
public:
    explicit FaultySource(const PluginMetadata* md) : PluginBase(md) {
        // With no inputs allowed, a host that keeps to these limits never triggers null_entry,
        // which needs at least one input texture.
        SetMinInputs(0);
        SetMaxInputs(0);
        std::vector<ParamDesc> descs;
        // The first argument is the index that setUniforms and config.targets use, so renumbering
        // a parameter means changing those too.
        descs.push_back(FloatParam(0, "Level", 1.0f, 0.0f, 1.0f, 0.05f));
        descs.push_back(IntParam(1, "Count", 8, 1, 256));
        descs.push_back(BoolParam(2, "Enabled", true));
        descs.push_back(OptionParam(3, "Mode", {"Alpha", "Beta", "Gamma"}, 2));
        descs.push_back(ColorParam(4, "Red", ParamKind::Red, 1.0f));
        descs.push_back(ColorParam(5, "Green", ParamKind::Green, 0.5f));
        descs.push_back(ColorParam(6, "Blue", ParamKind::Blue, 0.25f));
        descs.push_back(FloatParam(7, "Scale", 1.0f, 0.25f, 4.0f, 0.0f));
        ModulationConfig config;
        config.targets = {0, 7};
        config.mod1Source = static_cast<int32_t>(ModSource::Bass);
        config.mod1Target = 0;
        config.mod1Depth = 0.5f;
        config.mod2Source = static_cast<int32_t>(ModSource::LFO);
        config.mod2Target = 1;
        config.mod2Depth = 0.25f;
        setupParameters(std::move(descs), config);
        // Sized from layout, because descs has been moved from by now.
        shadow.assign(layout.descs.size(), 0.0f);
    }

    const char* fragmentBody() override { return kBody; }

    void setUniforms(ffglex::FFGLShader& shader) override {
        shader.Set("uColor", paramValue(4), paramValue(5), paramValue(6));
        shader.Set("uLevel", paramValue(0));
    }

    // The picture never samples this texture; it exists so that leaked_texture has something to
    // leak and texture_bound something to bind.
    bool initResources() override {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (fault("bad_log_line")) FFGLLogToHost("faulty source: a line of no known form");
        return true;
    }

    void releaseResources() override {
        // The name is zeroed even when the deletion is skipped, so a second call deletes nothing.
        if (!fault("leaked_texture") && texture) glDeleteTextures(1, &texture);
        texture = 0;
    }

    PluginKind kind() const override { return PluginKind::Source; }
    const char* kindPrelude() const override { return "// faulty prelude\n"; }

    FFUInt32 renderFrame(ProcessOpenGLStruct* frame) override {
        // Trusts the host's input array without looking.
        if (fault("null_entry") && frame->numInputTextures > 0) lastWidth = frame->inputTextures[0]->Width;
        {
            // The inner scope unbinds the program before the state faults run, so each leaves only
            // its own trace.
            ffglex::ScopedShaderBinding program(mainShader.GetGLID());
            setFrameUniforms();
            setUniforms(mainShader);
            quad.Draw();
        }
        if (fault("texture_bound")) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, texture);
            // Unit 0 is active again, so the binding left on unit 1 shows only to a check that
            // looks beyond the active unit.
            glActiveTexture(GL_TEXTURE0);
        }
        if (fault("viewport_changed")) glViewport(0, 0, 1, 1);
        if (fault("srgb_left_on")) glEnable(GL_FRAMEBUFFER_SRGB);
        if (fault("gl_error")) glBindTexture(GL_TEXTURE_2D, 0xFFFFFFu);  // no such texture
        // Success is reported even after a planted state fault, so only the GL state or error
        // gives it away.
        return FF_SUCCESS;
    }

    FFUInt32 setParameter(FFUInt32 index, float value) override {
        // Bounds-checked against a made-up limit instead of the real count.
        if (fault("set_overflow") && index < shadow.size() + 64) shadow.data()[index] = value;
        // Kept raw before the base class sees it: under nan_get, setting Level to 5 reads back 5
        // despite its 0 to 1 range.
        if (fault("nan_get") && index < shadow.size()) shadow[index] = value;
        return PluginBase::setParameter(index, value);
    }

    float getParameter(FFUInt32 index) override {
        // Answers what the host sent, unchecked and unclamped.
        if (fault("nan_get") && index < shadow.size()) return shadow[index];
        return PluginBase::getParameter(index);
    }

    const char* parameterDisplay(FFUInt32 index) override {
        if (fault("long_display")) return "a display text of thirty characters";
        return PluginBase::parameterDisplay(index);
    }

    FFUInt32 setBeatInfo(float bpm, float barPhase) override {
        if (fault("beat_division")) {
            // Beats per bar from a tempo that may be 0.
            volatile int whole = static_cast<int>(bpm > 0.0f && bpm < 1e6f ? bpm : 0.0f);
            // A tempo of 120 gives 2. Tempos below 1, from 1e6 up or not a number make whole 0.
            // Volatile keeps the unused division from being optimised away.
            volatile int perBar = 240 / whole;
            (void)perBar;
        }
        return PluginBase::setBeatInfo(bpm, barPhase);
    }

private:
    GLuint texture = 0;
    FFUInt32 lastWidth = 0;
    std::vector<float> shadow;
};

// The twin differs only in id and name. "KV Faulty Source" is exactly 16 characters, filling the
// name field with no terminator.
const PluginMetadata kMetadata = {
    fault("healthy_twin") ? "KT91" : "KT90",
    fault("healthy_twin") ? "KV Faulty Twin" : "KV Faulty Source",
    PluginKind::Source,
    1,
    0,
    "A test-only source with one planted fault.",
    nullptr,
};

// Registration happens as this static object is initialised, when the library loads.
CFFGLPluginInfo pluginInfo = registerPlugin<FaultySource, kMetadata>();

}  // namespace
}  // namespace kelvaro
