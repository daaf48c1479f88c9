// Windows: a WGL context on a hidden window, LoadLibrary and child
// processes. Also makes a crashing plug-in end the process with a failure
// code instead of waiting on a crash dialog.
#include "host/GLContext.h"
#include "host/Platform.h"

#include <GL/glew.h>
#include <GL/wglew.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace kvhost {

namespace {

// What abort() leaves too: a crash ends the run the same way whether the
// runtime or the filter below saw it.
constexpr UINT kCrashExitCode = 3;

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], n, nullptr, nullptr);
    return text;
}

std::string lastErrorText(DWORD code) {
    char* buffer = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = n && buffer ? std::string(buffer, n) : "error " + std::to_string(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// Runs on the faulting thread, possibly with the C runtime's locks held or
// little stack left: a fixed buffer, WriteFile, and no return.
LONG WINAPI endOnUnhandledException(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
    char line[160];
    int n = std::snprintf(line, sizeof line, "kvhost: unhandled exception 0x%08lX at %p, exit code %u\n",
                          record ? static_cast<unsigned long>(record->ExceptionCode) : 0ul,
                          record ? record->ExceptionAddress : nullptr, kCrashExitCode);
    DWORD written = 0;
    if (n > 0) WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Installed during static initialisation, after the C runtime set its own
// filter, so every program linked with the host gets it without asking.
struct CrashPolicy {
    CrashPolicy() {
        // No message boxes for faults or for libraries that fail to load:
        // nobody is there to close them.
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
        SetUnhandledExceptionFilter(endOnUnhandledException);
    }
};
const CrashPolicy crashPolicy;

const wchar_t* const kWindowClass = L"KelvaroHostGL";

bool registerWindowClass() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

}  // namespace

bool ensureDisplay(std::string*) {
    // The window system is part of the OS here; nothing to start.
    return true;
}

struct GLContext::Impl {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
    int major = 0, minor = 0;

    ~Impl() {
        if (context) {
            if (wglGetCurrentContext() == context) wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (dc) ReleaseDC(window, dc);
        if (window) DestroyWindow(window);
    }
};

GLContext::GLContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GLContext::~GLContext() = default;

std::unique_ptr<GLContext> GLContext::create(std::string* error) {
    if (!registerWindowClass()) {
        setError(error, "cannot register the window class: " + lastErrorText(GetLastError()));
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // Never shown: it only carries the pixel format and the context.
    impl->window = CreateWindowExW(0, kWindowClass, L"kvhost", WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS |
                                                                  WS_CLIPCHILDREN,
                                   0, 0, 64, 64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!impl->window) {
        setError(error, "cannot create the hidden window: " + lastErrorText(GetLastError()));
        return nullptr;
    }
    impl->dc = GetDC(impl->window);
    if (!impl->dc) {
        setError(error, "cannot get the window's device context");
        return nullptr;
    }

    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(impl->dc, &pfd);
    if (format == 0 || !SetPixelFormat(impl->dc, format, &pfd)) {
        setError(error, "no usable OpenGL pixel format: " + lastErrorText(GetLastError()));
        return nullptr;
    }

    // wglCreateContextAttribsARB is reachable only through a current
    // context, so a legacy one comes first and goes again.
    HGLRC legacy = wglCreateContext(impl->dc);
    if (!legacy || !wglMakeCurrent(impl->dc, legacy)) {
        if (legacy) wglDeleteContext(legacy);
        setError(error, "cannot create a bootstrap OpenGL context: " + lastErrorText(GetLastError()));
        return nullptr;
    }
    // Through void(*)(): PROC's type says nothing about the real signature.
    auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (createContextAttribs) {
        const int versions[][2] = {{4, 5}, {4, 1}};
        for (const auto& v : versions) {
            const int attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, v[0],
                                   WGL_CONTEXT_MINOR_VERSION_ARB, v[1],
                                   WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                                   WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                                   0};
            impl->context = createContextAttribs(impl->dc, nullptr, attribs);
            if (impl->context) break;
        }
    }
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!createContextAttribs) {
        setError(error, "wglCreateContextAttribsARB is not available");
        return nullptr;
    }
    if (!impl->context) {
        setError(error, "the driver offers no OpenGL 4.5 or 4.1 core context");
        return nullptr;
    }
    if (!wglMakeCurrent(impl->dc, impl->context)) {
        setError(error, "cannot make the context current: " + lastErrorText(GetLastError()));
        return nullptr;
    }

    if (!platform::initialiseGlew(&impl->major, &impl->minor, error)) return nullptr;
    return std::unique_ptr<GLContext>(new GLContext(std::move(impl)));
}

bool GLContext::makeCurrent() { return wglMakeCurrent(impl_->dc, impl_->context) != FALSE; }

int GLContext::majorVersion() const { return impl_->major; }
int GLContext::minorVersion() const { return impl_->minor; }

namespace platform {

void* openLibrary(const std::string& path, std::string* error) {
    const std::wstring wide = widen(path);
    // With a full path the library's own folder is searched for what it
    // imports, as hosts load plug-ins. The flag is undefined for relative
    // paths, which keep the default order.
    const auto slash = [](char c) { return c == '/' || c == '\\'; };
    const bool full = (path.size() >= 3 && path[1] == ':' && slash(path[2])) ||
                      (path.size() >= 2 && slash(path[0]) && slash(path[1]));
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, full ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (!module) setError(error, lastErrorText(GetLastError()));
    return reinterpret_cast<void*>(module);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::string selfPath() {
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        DWORD n = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (n == 0) return "";
        if (n < buffer.size()) {
            buffer.resize(n);
            return narrow(buffer);
        }
        if (buffer.size() >= 32768) return "";
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// One argument as CommandLineToArgvW and the C runtime split it again:
// backslashes are literal except before a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

int runProcess(const std::string& program, const std::vector<std::string>& args) {
    const std::wstring wideProgram = widen(program);
    std::wstring line;
    appendQuoted(line, wideProgram);
    for (const auto& a : args) {
        line += L' ';
        appendQuoted(line, widen(a));
    }
    // The child writes where this process writes, redirected or not.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::fflush(nullptr);
    // Under wine on a loaded machine a start can fail now and then with
    // nothing wrong in the program: try again before calling it a failure.
    bool started = false;
    for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
        started = CreateProcessW(wideProgram.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &process) != FALSE;
        if (!started) {
            std::fprintf(stderr, "kvhost: cannot start %s (error %lu, attempt %d of 3)\n", program.c_str(),
                         static_cast<unsigned long>(GetLastError()), attempt);
            Sleep(500);
        }
    }
    if (!started) return -1;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &code) != FALSE;
    if (!known) {
        std::fprintf(stderr, "kvhost: no exit code from %s (error %lu)\n", program.c_str(),
                     static_cast<unsigned long>(GetLastError()));
    }
    CloseHandle(process.hProcess);
    if (!known) return -1;
    // Exception codes (0xC0000005 and the like) would read as negative.
    return code <= 0x7FFFFFFFu ? static_cast<int>(code) : 255;
}

}  // namespace platform
}  // namespace kvhost
