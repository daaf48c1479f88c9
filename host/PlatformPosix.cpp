// X11/GLX display and context, dlopen and child processes.
#include "host/GLContext.h"
#include "host/Platform.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kvhost {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// One connection stays open for the life of the process: a server that
// resets when its last client leaves would otherwise refuse the next
// connection for a moment.
Display* keptDisplay = nullptr;
std::string keptDisplayName;

bool canOpenDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    if (keptDisplay && keptDisplayName == name) return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // The old connection is left open: a forked child may share it.
    keptDisplay = display;
    keptDisplayName = name;
    return true;
}

std::mutex displayMutex;
pid_t xvfbPid = -1;
pid_t xvfbOwner = -1;  // a forked child does not own its parent's server

// Starts Xvfb on a free display number and waits until it names it.
bool startXvfb(std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        setError(error, std::string("pipe failed: ") + std::strerror(errno));
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        setError(error, std::string("fork failed: ") + std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        // The server goes when this process goes, however it ends (a crashing
        // test included), so nothing is left running.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::string fd = std::to_string(fds[1]);
        // -noreset: without it the server resets whenever its last client
        // disconnects and refuses connections meanwhile.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (true) {
        ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        setError(error, "Xvfb did not start (is it installed?)");
        return false;
    }
    xvfbPid = pid;
    xvfbOwner = getpid();
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

// X errors during context creation are expected (an unsupported version);
// Xlib's default handler would end the process.
int xErrorCount = 0;
int countXError(Display*, XErrorEvent*) {
    ++xErrorCount;
    return 0;
}

}  // namespace

bool ensureDisplay(std::string* error) {
    std::lock_guard<std::mutex> lock(displayMutex);
    if (canOpenDisplay()) return true;
    if (xvfbPid > 0 && xvfbOwner == getpid()) {
        setError(error, "the Xvfb started earlier cannot be reached");
        return false;
    }
    if (!startXvfb(error)) return false;
    if (!canOpenDisplay()) {
        setError(error, std::string("cannot open the Xvfb display ") + std::getenv("DISPLAY"));
        return false;
    }
    return true;
}

struct GLContext::Impl {
    Display* display = nullptr;
    GLXPbuffer pbuffer = 0;
    GLXContext context = nullptr;
    int major = 0, minor = 0;

    ~Impl() {
        if (!display) return;
        // Errors while tearing down must not end the process.
        XSync(display, False);
        auto previousHandler = XSetErrorHandler(countXError);
        if (context) {
            if (glXGetCurrentContext() == context) glXMakeContextCurrent(display, 0, 0, nullptr);
            glXDestroyContext(display, context);
        }
        if (pbuffer) glXDestroyPbuffer(display, pbuffer);
        XSync(display, False);
        XSetErrorHandler(previousHandler);
        XCloseDisplay(display);
    }
};

GLContext::GLContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GLContext::~GLContext() = default;

std::unique_ptr<GLContext> GLContext::create(std::string* error) {
    if (!ensureDisplay(error)) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(nullptr);
    if (!impl->display) {
        setError(error, "cannot open the X display");
        return nullptr;
    }
    Display* display = impl->display;

    const int configAttribs[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                 GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), configAttribs, &count);
    if (!configs || count == 0) {
        if (configs) XFree(configs);
        setError(error, "no GLX framebuffer configuration with pbuffers");
        return nullptr;
    }
    // Rendering goes to framebuffer objects; the drawable only has to exist.
    // Its depth must match the screen's, or the software rasteriser's copy to
    // it on release fails with BadMatch.
    GLXFBConfig config = configs[0];
    for (int i = 0; i < count; ++i) {
        int alpha = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_ALPHA_SIZE, &alpha);
        if (alpha == 0) {
            config = configs[i];
            break;
        }
    }
    XFree(configs);

    using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    auto createContextAttribs = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!createContextAttribs) {
        setError(error, "glXCreateContextAttribsARB is not available");
        return nullptr;
    }

    const int versions[][2] = {{4, 5}, {4, 1}};
    auto previousHandler = XSetErrorHandler(countXError);
    for (const auto& v : versions) {
        const int attribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, v[0],
                               GLX_CONTEXT_MINOR_VERSION_ARB, v[1],
                               GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                               GLX_CONTEXT_FLAGS_ARB, GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                               None};
        xErrorCount = 0;
        impl->context = createContextAttribs(display, config, nullptr, True, attribs);
        XSync(display, False);
        if (impl->context && xErrorCount == 0) break;
        if (impl->context) glXDestroyContext(display, impl->context);
        impl->context = nullptr;
    }
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    if (!impl->context) {
        setError(error, "the driver offers no OpenGL 4.5 or 4.1 core context");
        return nullptr;
    }

    const int pbufferAttribs[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
    impl->pbuffer = glXCreatePbuffer(display, config, pbufferAttribs);
    if (!impl->pbuffer) {
        setError(error, "cannot create a pbuffer");
        return nullptr;
    }
    if (!glXMakeContextCurrent(display, impl->pbuffer, impl->pbuffer, impl->context)) {
        setError(error, "cannot make the context current");
        return nullptr;
    }

    if (!platform::initialiseGlew(&impl->major, &impl->minor, error)) return nullptr;
    return std::unique_ptr<GLContext>(new GLContext(std::move(impl)));
}

bool GLContext::makeCurrent() {
    return glXMakeContextCurrent(impl_->display, impl_->pbuffer, impl_->pbuffer, impl_->context);
}

int GLContext::majorVersion() const { return impl_->major; }
int GLContext::minorVersion() const { return impl_->minor; }

namespace platform {

void* openLibrary(const std::string& path, std::string* error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        setError(error, why ? why : "dlopen failed");
    }
    return handle;
}

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

void closeLibrary(void* library) {
    if (library) dlclose(library);
}

std::string selfPath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    return std::string(buffer, static_cast<size_t>(n));
}

int runProcess(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Buffered output would otherwise be written twice or out of order.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace platform
}  // namespace kvhost
