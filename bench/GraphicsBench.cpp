// The graphics side of a frame: whole frames at a host's size, each bounded
// by glFinish, against the floor of one copy pass of the same size.
#include "bench/PluginBench.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace kvbench {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvhost::Texture;

namespace {

// Time handed to the plug-in per frame. It is independent of how long the frame really takes, so
// slow and fast machines render the same animation.
constexpr double kFrameStep = 1.0 / 60.0;

// The attribute locations 0 and 1 must match the vertex layout set up in GraphicsStage::create.
const char* const kCopyVertex = R"GLSL(#version 410 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
out vec2 vTexCoord;
void main() {
    vTexCoord = aTexCoord;
    gl_Position = vec4(aPosition, 1.0);
}
)GLSL";

const char* const kCopyFragment = R"GLSL(#version 410 core
uniform sampler2D uInput;
in vec2 vTexCoord;
out vec4 fragColor;
void main() {
    fragColor = texture(uInput, vTexCoord);
}
)GLSL";

// Returns a shader the caller must delete, or 0 with the compiler's log in *error.
GLuint compileStage(GLenum stage, const char* text, std::string* error) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        *error = std::string("copy pass shader: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Takes a copy because sorting reorders it. {4, 1, 9} gives 4, {1, 2, 4, 9} gives 3, and an empty
// list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Median milliseconds of one call of frame, each one started on an idle GL
// and ended by glFinish. Runs for at least the given time and 9 frames, but
// a frame slower than the whole budget stops it after 3.
double timeFrames(const std::function<void()>& frame, const Options& options, int* framesTimed) {
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 2; ++i) frame();  // shaders compiled on first use
    // Drains the work of the two untimed frames, which would otherwise be charged to the first
    // timed one.
    glFinish();
    std::vector<double> ms;
    const Clock::time_point start = Clock::now();
    for (;;) {
        const Clock::time_point t0 = Clock::now();
        frame();
        // GL calls may return before their work is done; waiting here puts the whole frame between
        // t0 and t1.
        glFinish();
        const Clock::time_point t1 = Clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        const double elapsed = std::chrono::duration<double>(t1 - start).count();
        const size_t n = ms.size();
        // With a budget of 1.5 s, 16 ms frames stop after about 94. Frames of 1 ms reach the cap
        // of 600 after 0.6 s, before the budget is used up. Frames of 2 s stop at the third, since
        // 6 s is past three times the budget.
        if ((elapsed >= options.graphicsSeconds && n >= 9) || n >= 600 ||
            (elapsed >= 3.0 * options.graphicsSeconds && n >= 3))
            break;
    }
    if (framesTimed) *framesTimed = static_cast<int>(ms.size());
    return median(ms);
}

// Records a host-made frame once and replays it without the host's state
// checks, which would otherwise be part of the time.
struct FrameRecord {
    // The record points at the array in pointers, whose entries point into copies. Neither vector
    // may change size after construction, and the object must outlive each call that uses the
    // record.
    std::vector<FFGLTextureStruct> copies;
    std::vector<FFGLTextureStruct*> pointers;
    ProcessOpenGLStruct record{};

    // copies gets its full size up front, so the addresses taken in the loop stay valid. The
    // address of the pointers array is taken after the loop, because push_back may move it.
    FrameRecord(const std::vector<const FFGLTextureStruct*>& inputs, GLuint fbo) : copies(inputs.size()) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            copies[i] = *inputs[i];
            pointers.push_back(&copies[i]);
        }
        record.numInputTextures = static_cast<FFUInt32>(inputs.size());
        // A source has no inputs and gets a null array along with a count of 0.
        record.inputTextures = pointers.empty() ? nullptr : pointers.data();
        record.HostFBO = fbo;
    }
};

// Counts primitives rasterised by whatever runs between begin and end.
class PrimitiveQuery {
public:
    // Needs a current GL context, as does the destructor. Copying is disabled because two owners
    // would delete the same query.
    PrimitiveQuery() { glGenQueries(1, &query_); }
    ~PrimitiveQuery() { glDeleteQueries(1, &query_); }
    PrimitiveQuery(const PrimitiveQuery&) = delete;
    PrimitiveQuery& operator=(const PrimitiveQuery&) = delete;

    // Reading the result waits until the GL has finished the counted work. GL allows one active
    // query per target, so the work must not start a GL_PRIMITIVES_GENERATED query of its own.
    uint64_t count(const std::function<void()>& work) {
        glBeginQuery(GL_PRIMITIVES_GENERATED, query_);
        work();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint64 primitives = 0;
        glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &primitives);
        return primitives;
    }

private:
    GLuint query_ = 0;
};

}  // namespace

// Returns null with a message in *error on failure. Whatever was built by then belongs to the
// stage and is released by its destructor.
std::unique_ptr<GraphicsStage> GraphicsStage::create(int width, int height, std::string* error) {
    std::unique_ptr<GraphicsStage> stage(new GraphicsStage());
    stage->width_ = width;
    stage->height_ = height;
    stage->output_ = Framebuffer::create(width, height, GL_RGBA8, error);
    if (!stage->output_.valid()) return nullptr;
    // Both inputs are made for every stage, since a mixer reads two; effects and the copy pass use
    // the first.
    for (int i = 0; i < 2; ++i) {
        stage->inputs_[i] = Texture::testCard(width, height, i);
        if (!stage->inputs_[i].valid()) {
            *error = "cannot create the input textures";
            return nullptr;
        }
    }

    const GLuint vertex = compileStage(GL_VERTEX_SHADER, kCopyVertex, error);
    if (!vertex) return nullptr;
    const GLuint fragment = compileStage(GL_FRAGMENT_SHADER, kCopyFragment, error);
    if (!fragment) {
        // The shaders do not belong to the stage, so the early return has to delete the vertex
        // shader itself.
        glDeleteShader(vertex);
        return nullptr;
    }
    stage->program_ = glCreateProgram();
    glAttachShader(stage->program_, vertex);
    glAttachShader(stage->program_, fragment);
    glLinkProgram(stage->program_);
    // GL keeps an attached shader until its program goes, so both can be marked for deletion
    // before the link result is known.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(stage->program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        *error = "copy pass program does not link";
        return nullptr;
    }
    stage->inputLocation_ = glGetUniformLocation(stage->program_, "uInput");

    // The same two triangles the plug-ins draw.
    const float quad[] = {-1, -1, 0, 0, 0,  1, -1, 0, 1, 0,  1, 1, 0, 1, 1,
                          -1, -1, 0, 0, 0,  1, 1,  0, 1, 1,  -1, 1, 0, 0, 1};
    glGenVertexArrays(1, &stage->vao_);
    glGenBuffers(1, &stage->vbo_);
    glBindVertexArray(stage->vao_);
    glBindBuffer(GL_ARRAY_BUFFER, stage->vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Each vertex is five floats, 20 bytes: the position at offset 0 and the texture coordinate at
    // offset 12.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return stage;
}

// The context must still be current. A zero name means that create() stopped before making that
// object.
GraphicsStage::~GraphicsStage() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

void GraphicsStage::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, output_.fbo());
    glViewport(0, 0, width_, height_);
}

// Draws into whatever framebuffer is bound, so bind() has to come first. Program, vertex array and
// texture are unbound again at the end, which leaves the plug-in's next frame none of them.
void GraphicsStage::copyPass() const {
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, inputs_[0].handle());
    glUniform1i(inputLocation_, 0);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

// Binding happens once, outside the timed function, so the figure holds the copy pass alone.
double GraphicsStage::measureCopyMs(const Options& options, int* frames) const {
    bind();
    return timeFrames([this] { copyPass(); }, options, frames);
}

// Loads the library, runs three checked frames, counts the passes, then times the copy pass and
// the plug-in's frames. Each failure returns early with error set and ok still false; state errors
// gathered up to then are kept.
GraphicsResult measureGraphics(const PluginEntry& entry, const GraphicsStage& stage, const Options& options) {
    GraphicsResult result;
    result.width = stage.width();
    result.height = stage.height();
    std::string error;
    auto library = Library::load(entry.path, &error);
    if (!library) {
        result.error = error;
        return result;
    }
    if (library->initialise() != FF_SUCCESS) {
        result.error = "initialise (34) failed";
        return result;
    }
    std::vector<const FFGLTextureStruct*> inputs;
    // The inputs are pointers into this array, so it has to live as long as they are used.
    FFGLTextureStruct records[2] = {stage.input(0).record(), stage.input(1).record()};
    // One input for an effect, two for a mixer and none for other types.
    const int inputCount = entry.type == FF_EFFECT ? 1 : entry.type == FF_MIXER ? 2 : 0;
    for (int i = 0; i < inputCount; ++i) inputs.push_back(&records[i]);

    stage.bind();
    const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(stage.width()),
                                      static_cast<FFUInt32>(stage.height())};
    {
        auto instance = Instance::create(*library, viewport, &result.stateErrors);
        if (!instance) {
            result.error = "instantiate (18) failed";
            return result;
        }
        instance->clearStateErrors();  // already in result.stateErrors
        // A mixer that does not accept this parameter is not measured.
        if (entry.type == FF_MIXER && instance->setParam("Opacity", 0.5f) != FF_SUCCESS) {
            result.error = "cannot set \"Opacity\"";
            return result;
        }
        double time = 0.0;
        // Checked frames first: the timed ones skip the host's state checks.
        for (int i = 0; i < 3 && result.error.empty(); ++i) {
            instance->setTime(time += kFrameStep);
            if (instance->process(inputs, stage.output().fbo()) != FF_SUCCESS) result.error = "process (17) failed";
        }
        // Collected before the error check, so a failed frame still reports what it left changed.
        for (const auto& e : instance->stateErrors()) result.stateErrors.push_back(e);
        instance->clearStateErrors();
        if (!result.error.empty()) return result;

        FrameRecord frame(inputs, stage.output().fbo());
        bool failed = false;
        // Shared by the pass count and the timing. A failure just sets the flag, which is read
        // after timing, so a failure in the counting frame is caught there as well. The time
        // carries on from the checked frames.
        const auto process = [&] {
            instance->setTime(time += kFrameStep);
            if (instance->call(FF_PROCESS_OPENGL, kvhost::mixedPointer(&frame.record)).UIntValue != FF_SUCCESS)
                failed = true;
        };
        stage.bind();
        PrimitiveQuery query;
        // A full-screen pass is two triangles, so 6 primitives mean 3 passes. Other geometry can
        // give a fraction.
        result.passes = static_cast<double>(query.count(process)) / 2.0;

        // The floor right before the frames it divides, so that both see the
        // same machine load.
        result.copyMs = stage.measureCopyMs(options);
        // measureCopyMs ran its own draws in between, so the output and viewport are set again for
        // the plug-in.
        stage.bind();
        result.medianMs = timeFrames(process, options, &result.frames);
        if (failed) {
            result.error = "process (17) failed while timed";
            return result;
        }
        // Called explicitly, while the instance can still be asked for state errors, so that those
        // from its teardown are reported too.
        instance->deinstantiate();
        for (const auto& e : instance->stateErrors()) result.stateErrors.push_back(e);
    }
    // Follows the end of the scope above, because the instance has to be gone before its library
    // is shut down.
    library->deinitialise();
    result.ok = true;
    return result;
}

}  // namespace kvbench
