// FFGL 2 host protocol: function codes, records and constants as they cross
// plugMain. Layouts are the published ones for 64-bit (and 32-bit) targets;
// the static_asserts below pin the x64 offsets hosts depend on.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// C linkage keeps the exported name unmangled, so a host can look up plugMain by that exact name.
#define FFGL_EXPORT extern "C" __declspec(dllexport)
// The function pointer types below carry this convention too; on 32-bit Windows a mismatch between
// caller and callee would corrupt the stack, while x64 has one convention and ignores it.
#define FFGL_CALL __stdcall
#else
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#define FFGL_CALL
#endif

typedef uint32_t FFUInt32;
typedef void* FFInstanceID;

// Carries an argument into plugMain and a result out. Both members start at the same address, so
// on x64 writing UIntValue leaves the upper four bytes as they were; clear the whole union first.
// Floats travel as their bit pattern in UIntValue: 1.0f is 0x3F800000.
union FFMixed {
    FFUInt32 UIntValue;
    void* PointerValue;
};

static const FFUInt32 FF_SUCCESS = 0;
// Read as a float this pattern is a NaN, so a failed float query cannot be mistaken for an
// ordinary value.
static const FFUInt32 FF_FAIL = 0xFFFFFFFFu;
static const FFUInt32 FF_TRUE = 1;
// Shares the value 0 with FF_SUCCESS, so what a zero result means depends on the code that was
// called.
static const FFUInt32 FF_FALSE = 0;

// Function codes.
enum : FFUInt32 {
    // The numbers are fixed by the protocol and have gaps; a new code takes its protocol number,
    // not the next free one.
    FF_GET_INFO = 0,
    FF_INITIALISE = 1,  // FFGL 1.x gate: always fails
    FF_DEINITIALISE = 2,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_GET_EXTENDED_INFO = 13,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAMETER_ELEMENT_NAME = 35,
    FF_GET_PARAMETER_ELEMENT_VALUE = 36,
    FF_SET_PARAMETER_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAMETER_VISIBILITY = 45,
    FF_GET_PARAMETER_EVENTS = 46,
    FF_GET_NUM_ELEMENT_SEPARATORS = 47,
    FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAM_GROUP = 50,
    FF_GET_PARAM_DISPLAY_NAME = 51,
};

// Capability numbers (code 10).
enum : FFUInt32 {
    FF_CAP_PROCESSOPENGL = 4,
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

// Plug-in types.
enum : FFUInt32 {
    FF_EFFECT = 0,
    FF_SOURCE = 1,
    FF_MIXER = 2,
};

// Parameter types (code 15).
enum : FFUInt32 {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_RED = 2,
    FF_TYPE_GREEN = 3,
    FF_TYPE_BLUE = 4,
    FF_TYPE_XPOS = 5,
    FF_TYPE_YPOS = 6,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_BUFFER = 12,
    FF_TYPE_INTEGER = 13,
    FF_TYPE_FILE = 14,
    FF_TYPE_TEXT = 100,
    FF_TYPE_HUE = 200,
    FF_TYPE_SATURATION = 201,
    FF_TYPE_BRIGHTNESS = 202,
    FF_TYPE_ALPHA = 203,
};

// Buffer usages (code 32).
enum : FFUInt32 {
    FF_USAGE_STANDARD = 0,
    FF_USAGE_FFT = 1,
};

struct PluginInfoStruct {
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    char PluginUniqueID[4];  // no terminator
    char PluginName[16];     // NUL-padded; no terminator when 16 long
    FFUInt32 PluginType;
};

// On x64 four bytes of padding follow the data size to align the last pointer: 4+4+8+8+4+4+8 = 40.
struct PluginExtendedInfoStruct {
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct FFGLViewportStruct {
    FFUInt32 x, y, width, height;
};

struct FFGLTextureStruct {
    FFUInt32 Width, Height;
    FFUInt32 HardwareWidth, HardwareHeight;
    FFUInt32 Handle;
};

// inputTextures points to an array of pointers, so a texture is reached through two dereferences.
// On x64 padding after the count puts the array pointer at 8.
struct ProcessOpenGLStruct {
    FFUInt32 numInputTextures;
    FFGLTextureStruct** inputTextures;
    FFUInt32 HostFBO;
};

// The union takes pointer alignment, which puts the value at 8 rather than 4 on x64.
struct SetParameterStruct {
    FFUInt32 ParameterNumber;
    FFMixed NewParameterValue;
};

struct RangeStruct {
    float min, max;
};

// Both request and reply: the host fills parameterNumber and the plug-in writes range back into
// the same record.
struct GetRangeStruct {
    FFUInt32 parameterNumber;
    RangeStruct range;
};

// Two-index queries: 35, 36 (element), 44 (extension), 48 (separator).
struct GetParameterElementStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};

struct SetParameterElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
    FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct GetStringStruct {
    FFUInt32 parameterNumber;
    char* stringBuffer;
    FFUInt32 maxToWrite;
};

struct GetThumbnailStruct {
    FFUInt32 width;
    FFUInt32 height;
    void* rgbaPixelBuffer;
};

// On x64 eventFlags needs eight-byte alignment, so four bytes of padding follow paramNumber: 4+4+8
// = 16.
struct ParamEventStruct {
    FFUInt32 paramNumber;
    uint64_t eventFlags;
};

struct GetParamEventsStruct {
    FFUInt32 numEvents;
    ParamEventStruct* events;
};

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
// Checked for 64-bit pointers only, since with four-byte pointers the pointer-bearing records have
// smaller sizes and offsets.
static_assert(sizeof(FFMixed) == 8, "FFMixed is 8 bytes on x64");
static_assert(sizeof(PluginInfoStruct) == 32, "info record");
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "extended info record");
static_assert(sizeof(FFGLTextureStruct) == 20, "texture record");
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8, "process record");
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16, "process record");
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8, "set-parameter value at 8");
static_assert(offsetof(SetParameterElementValueStruct, NewParameterValue) == 8, "set-element value at 8");
static_assert(sizeof(GetRangeStruct) == 12, "get-range record");
static_assert(sizeof(SetBeatinfoStruct) == 8, "beat record");
static_assert(offsetof(GetStringStruct, stringBuffer) == 8, "string query");
static_assert(offsetof(GetStringStruct, maxToWrite) == 16, "string query");
static_assert(sizeof(ParamEventStruct) == 16, "event record");
#endif

// Signature of the entry point as a host resolves it.
typedef FFMixed(FFGL_CALL* FF_Main_FuncPtr)(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID);
typedef void(FFGL_CALL* FFGLLogCallback)(const char* line);
