/*
 * Answers host calls: plugMain switches on the function code and routes it to a prototype, which
 * describes the plug-in, or to a live instance, which renders. The static information record must
 * be constructed first, as its factory makes both. Instantiation creates an object, applies the
 * defaults, initialises GL and enters the pointer in the live list; that pointer is the id the
 * host passes back, and it is looked up in the list before use. Deinstantiation takes it out and
 * destroys it.
 */
#include "FFGLPluginInfo.h"

#include "FFGLPlugin.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Library-wide state. Every library links its own copy of this layer with
// hidden visibility, so these are per plug-in library, never shared.
CFFGLPluginInfo* registeredInfo = nullptr;
// Owned here, built on first need and not put through initialiseGL; it answers questions about
// parameters and capabilities before an instance exists.
CFFGLPlugin* prototype = nullptr;
FFGLLogCallback hostLog = nullptr;

// Failed is kept like Ready: the loader is tried once per library, so after a failure later
// instantiations fail without another attempt.
enum class GlewState { Untried, Ready, Failed };
GlewState glewState = GlewState::Untried;

// Function-local so that it exists whenever plugMain can be reached,
// whatever the order of static initialisation.
std::vector<CFFGLPlugin*>& liveInstances()
{
    static std::vector<CFFGLPlugin*> instances;
    return instances;
}

// ---- results ----

FFMixed uintResult(FFUInt32 value)
{
    FFMixed result;
    // Clears the bytes UIntValue does not cover; on x64 the host would otherwise receive four
    // undefined upper bytes if it reads the whole union.
    std::memset(&result, 0, sizeof result);
    result.UIntValue = value;
    return result;
}

FFMixed pointerResult(const void* pointer)
{
    FFMixed result;
    std::memset(&result, 0, sizeof result);
    result.PointerValue = const_cast<void*>(pointer);
    return result;
}

FFMixed failResult()
{
    return uintResult(FF_FAIL);
}

FFUInt32 floatBits(float value)
{
    // Copies the representation instead of converting: 0.5f becomes 0x3F000000, where a cast to an
    // integer would give 0. memcpy avoids the undefined aliasing of a pointer cast.
    FFUInt32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat(FFUInt32 bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Host records may sit at any address and are valid only during the call.
template <typename T>
bool readRecord(const FFMixed& input, T& out)
{
    if (!input.PointerValue)
        return false;
    // memcpy needs no alignment from the source, and the copy stays valid after the host's record
    // is gone. T must be trivially copyable. On a null pointer out is left unset, so callers must
    // test the result before reading it.
    std::memcpy(&out, input.PointerValue, sizeof out);
    return true;
}

// ---- objects ----

CFFGLPlugin* createObject()
{
    if (!registeredInfo || !registeredInfo->GetFactory())
        return nullptr;
    CFFGLPlugin* object = nullptr;
    if (registeredInfo->GetFactory()(&object) != FF_SUCCESS)
        return nullptr;  // the factory contract says object is null then
    return object;
}

CFFGLPlugin* getPrototype()
{
    // A failed creation leaves the pointer null, so the next query tries again; after code 2 the
    // next query builds a new prototype.
    if (!prototype)
        prototype = createObject();
    return prototype;
}

void deletePrototype()
{
    delete prototype;
    // Resetting lets a second call do nothing, since deleting null has no effect; both code 2 and
    // the library's teardown can come here.
    prototype = nullptr;
}

// A host that unloads the library without code 2 would leak the prototype;
// it goes with the library's statics. Its destructor makes no GL call.
struct PrototypeReaper {
    ~PrototypeReaper() { deletePrototype(); }
} prototypeReaper;

CFFGLPlugin* liveInstance(FFInstanceID id)
{
    if (!id)
        return nullptr;
    std::vector<CFFGLPlugin*>& live = liveInstances();
    // Compares addresses without dereferencing the id, so an id that is not in the list yields
    // null. The cast from void* is valid because instantiate hands out a CFFGLPlugin pointer, not
    // one to a derived type.
    auto it = std::find(live.begin(), live.end(), static_cast<CFFGLPlugin*>(id));
    return it != live.end() ? *it : nullptr;
}

// Queries that may come with an instance id: a null id means the prototype,
// any other id must be one of ours.
CFFGLPlugin* instanceOrPrototype(FFInstanceID id)
{
    return id ? liveInstance(id) : getPrototype();
}

bool initialiseGlew()
{
    if (glewState == GlewState::Untried) {
        // Makes GLEW fetch entry points without relying on the extension string, which core
        // profiles do not offer in the old form.
        glewExperimental = GL_TRUE;
        const GLenum status = glewInit();
        // glewInit can leave an error behind (core profiles reject one of its
        // queries); the host must not find it. Bounded in case no context
        // is current and the error never clears.
        for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
        }
        glewState = status == GLEW_OK ? GlewState::Ready : GlewState::Failed;
    }
    return glewState == GlewState::Ready;
}

// ---- codes ----

FFMixed instantiate(const FFMixed& input)
{
    FFGLViewportStruct viewport;
    if (!registeredInfo || !readRecord(input, viewport))
        return failResult();
    CFFGLPlugin* proto = getPrototype();
    if (!proto)
        return failResult();
    // The unique_ptr owns the object until the last line, so the early returns below destroy it.
    std::unique_ptr<CFFGLPlugin> object(createObject());
    if (!object)
        return failResult();

    // Defaults go in before GL initialisation, so initialiseGL already sees them. They are
    // addressed by table position, and one rejected default abandons the instance.
    const FFUInt32 count = proto->GetNumParams();
    for (FFUInt32 index = 0; index < count; ++index) {
        const FFGLParamRecord* record = proto->GetParamRecord(index);
        if (!record || object->setParameter(index, record->defaultValue) != FF_SUCCESS)
            return failResult();
    }

    if (!initialiseGlew())
        return failResult();

    // Reserved first so that registering the instance cannot throw once GL
    // objects exist.
    std::vector<CFFGLPlugin*>& live = liveInstances();
    // With two live instances this secures room for three, so push_back below cannot reallocate.
    live.reserve(live.size() + 1);

    FFUInt32 status = FF_FAIL;
    try {
        status = object->initialiseGL(&viewport);
    } catch (...) {
        // An exception is turned into a failure so that the cleanup below still runs while the
        // object exists.
        status = FF_FAIL;
    }
    if (status != FF_SUCCESS) {
        // Releases what a partly completed initialiseGL created, so deinitialiseGL must cope with
        // resources that were not made.
        object->deinitialiseGL();
        return failResult();
    }
    live.push_back(object.get());
    return pointerResult(object.release());
}

FFMixed deinstantiate(FFInstanceID id)
{
    CFFGLPlugin* instance = liveInstance(id);
    if (!instance)
        return failResult();
    std::vector<CFFGLPlugin*>& live = liveInstances();
    // Removed first, so the id is already invalid if a later step throws; the unique_ptr deletes
    // the object in that case too.
    live.erase(std::find(live.begin(), live.end(), instance));
    std::unique_ptr<CFFGLPlugin> owned(instance);
    if (owned->isConnected()) {
        owned->disconnect();
        owned->markConnected(false);
    }
    // GL resources are released explicitly before the destructor runs, so the instance's context
    // must be current during this call.
    owned->deinitialiseGL();
    return uintResult(FF_SUCCESS);
}

FFMixed processFrame(const FFMixed& input, FFInstanceID id)
{
    CFFGLPlugin* instance = liveInstance(id);
    auto* frame = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
    if (!instance || !frame)
        return failResult();
    // The connection is made here on the first frame; codes 21 and 22 only check the id, and
    // deinstantiate undoes it. The result of connect is not consulted.
    if (!instance->isConnected()) {
        instance->connect();
        instance->markConnected(true);
    }
    return uintResult(instance->processFrame(frame));
}

FFMixed capability(FFUInt32 which)
{
    CFFGLPlugin* proto = getPrototype();
    if (!proto)
        return failResult();
    switch (which) {
    case FF_CAP_SET_TIME:
        return uintResult(proto->GetTimeSupported() ? FF_TRUE : FF_FALSE);
    case FF_CAP_MINIMUM_INPUT_FRAMES:
        return uintResult(proto->GetMinInputs());
    case FF_CAP_MAXIMUM_INPUT_FRAMES:
        return uintResult(proto->GetMaxInputs());
    case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
        return uintResult(proto->GetTopLeftTexturesSupported() ? FF_TRUE : FF_FALSE);
    default:
        // Capabilities without a case answer no rather than failure; failure is kept for a missing
        // prototype.
        return uintResult(FF_FALSE);
    }
}

FFUInt32 elementCount(const FFGLParamRecord& record)
{
    // Types without a list count as a single value, except booleans and events, which report 0.
    // The count is not always a valid element range: a standard parameter reports 1 while its
    // element list may be empty, and findElement then refuses index 0.
    switch (record.type) {
    case FF_TYPE_OPTION:
    case FF_TYPE_BUFFER:
        return static_cast<FFUInt32>(record.elements.size());
    case FF_TYPE_BOOLEAN:
    case FF_TYPE_EVENT:
        return 0;
    default:
        return 1;
    }
}

const FFGLParamElement* findElement(CFFGLPlugin* object, const FFMixed& input)
{
    GetParameterElementStruct query;
    if (!object || !readRecord(input, query))
        return nullptr;
    const FFGLParamRecord* record = object->GetParamRecord(query.ParameterNumber);
    if (!record || query.ElementNumber >= record->elements.size())
        return nullptr;
    // The pointer refers into the object's own table, so an element name given to the host lasts
    // no longer than that object and its list.
    return &record->elements[query.ElementNumber];
}

FFMixed paramGroup(const FFMixed& input)
{
    GetStringStruct query;
    if (!readRecord(input, query) || !query.stringBuffer || query.maxToWrite == 0)
        return failResult();
    CFFGLPlugin* proto = getPrototype();
    const FFGLParamRecord* record = proto ? proto->GetParamRecord(query.parameterNumber) : nullptr;
    if (!record)
        return failResult();
    // The host pre-fills its buffer; no terminator is written.
    const size_t length = std::min<size_t>(record->group.size(), query.maxToWrite);
    // At most maxToWrite bytes are copied: a 20-character group with room for 16 loses its last 4,
    // and an empty group writes nothing and still succeeds.
    std::memcpy(query.stringBuffer, record->group.data(), length);
    return uintResult(FF_SUCCESS);
}

FFMixed setElementValue(const FFMixed& input, FFInstanceID id)
{
    CFFGLPlugin* instance = liveInstance(id);
    SetParameterElementValueStruct request;
    if (!instance || !readRecord(input, request))
        return failResult();
    FFGLParamRecord* record = instance->GetParamRecord(request.ParameterNumber);
    if (!record || request.ElementNumber >= record->elements.size())
        return failResult();
    // Changes this instance's table only; queries with a null id keep reading the prototype's
    // value. The float arrives as bits.
    record->elements[request.ElementNumber].value = bitsFloat(request.NewParameterValue.UIntValue);
    return uintResult(FF_SUCCESS);
}

FFMixed dispatch(FFUInt32 code, const FFMixed& input, FFInstanceID id)
{
    switch (code) {
    case FF_GET_INFO:
        return registeredInfo ? pointerResult(registeredInfo->GetPluginInfo()) : failResult();

    case FF_GET_EXTENDED_INFO:
        return registeredInfo ? pointerResult(registeredInfo->GetPluginExtendedInfo()) : failResult();

    case FF_DEINITIALISE:
        // Live instances are untouched, but names returned from the prototype stop being valid.
        deletePrototype();
        return uintResult(FF_SUCCESS);

    case FF_INITIALISE_V2:
        // Builds the prototype now, so a factory failure shows at initialisation.
        return uintResult(getPrototype() ? FF_SUCCESS : FF_FAIL);

    case FF_GET_NUM_PARAMETERS: {
        CFFGLPlugin* proto = getPrototype();
        return proto ? uintResult(proto->GetNumParams()) : failResult();
    }

    case FF_GET_PARAMETER_NAME: {
        CFFGLPlugin* proto = getPrototype();
        const FFGLParamRecord* record = proto ? proto->GetParamRecord(input.UIntValue) : nullptr;
        // An unknown index gives a null pointer, not FF_FAIL. The text belongs to the prototype's
        // record and is not copied.
        return pointerResult(record ? record->name.c_str() : nullptr);
    }

    case FF_GET_PARAMETER_DEFAULT: {
        CFFGLPlugin* proto = getPrototype();
        const FFGLParamRecord* record = proto ? proto->GetParamRecord(input.UIntValue) : nullptr;
        return record ? uintResult(floatBits(record->defaultValue)) : failResult();
    }

    case FF_GET_PARAMETER_TYPE: {
        CFFGLPlugin* proto = getPrototype();
        const FFGLParamRecord* record = proto ? proto->GetParamRecord(input.UIntValue) : nullptr;
        return record ? uintResult(record->type) : failResult();
    }

    case FF_GET_PARAMETER_USAGE: {
        CFFGLPlugin* proto = getPrototype();
        const FFGLParamRecord* record = proto ? proto->GetParamRecord(input.UIntValue) : nullptr;
        return record ? uintResult(record->usage) : failResult();
    }

    case FF_GET_NUM_PARAMETER_ELEMENTS: {
        CFFGLPlugin* object = instanceOrPrototype(id);
        const FFGLParamRecord* record = object ? object->GetParamRecord(input.UIntValue) : nullptr;
        return record ? uintResult(elementCount(*record)) : failResult();
    }

    case FF_GET_PARAMETER_VISIBILITY: {
        CFFGLPlugin* object = instanceOrPrototype(id);
        const FFGLParamRecord* record = object ? object->GetParamRecord(input.UIntValue) : nullptr;
        return record ? uintResult(record->visible ? FF_TRUE : FF_FALSE) : failResult();
    }

    case FF_GET_PARAMETER_ELEMENT_NAME: {
        const FFGLParamElement* element = findElement(instanceOrPrototype(id), input);
        return pointerResult(element ? element->name.c_str() : nullptr);
    }

    case FF_GET_PARAMETER_ELEMENT_VALUE: {
        const FFGLParamElement* element = findElement(instanceOrPrototype(id), input);
        return element ? uintResult(floatBits(element->value)) : failResult();
    }

    case FF_GET_RANGE: {
        auto* query = static_cast<GetRangeStruct*>(input.PointerValue);
        CFFGLPlugin* proto = getPrototype();
        if (!query || !proto)
            return failResult();
        FFUInt32 index;
        std::memcpy(&index, &query->parameterNumber, sizeof index);
        const FFGLParamRecord* record = proto->GetParamRecord(index);
        // An unknown index is answered with 0..1 and success instead of failure.
        const RangeStruct range = record ? record->range : RangeStruct{0.0f, 1.0f};
        // Writes into the host's record itself, since a local copy would not reach the host;
        // memcpy again allows for any address.
        std::memcpy(&query->range, &range, sizeof range);
        return uintResult(FF_SUCCESS);
    }

    case FF_GET_NUM_ELEMENT_SEPARATORS:
        return getPrototype() ? uintResult(0) : failResult();

    case FF_GET_SEPARATOR_ELEMENT_INDEX:
        getPrototype();
        return failResult();  // no separators: 0xFFFFFFFF for every query

    case FF_GET_PARAM_GROUP:
        return paramGroup(input);

    case FF_GET_PLUGIN_CAPS:
        return capability(input.UIntValue);

    case FF_GET_PLUGIN_SHORT_NAME: {
        CFFGLPlugin* proto = getPrototype();
        return pointerResult(proto ? proto->shortName() : nullptr);
    }

    case FF_GET_THUMBNAIL: {
        // No thumbnail; a non-null record learns its size is 0 x 0.
        if (auto* query = static_cast<GetThumbnailStruct*>(input.PointerValue)) {
            const FFUInt32 zero = 0;
            std::memcpy(&query->width, &zero, sizeof zero);
            std::memcpy(&query->height, &zero, sizeof zero);
        }
        return failResult();
    }

    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
        return uintResult(0);

    case FF_GET_FILE_PARAMETER_EXTENSION:
        return pointerResult(nullptr);

    case FF_INSTANTIATE_GL:
        return instantiate(input);

    case FF_DEINSTANTIATE_GL:
        return deinstantiate(id);

    case FF_PROCESS_OPENGL:
        return processFrame(input, id);

    case FF_GET_PARAMETER_DISPLAY: {
        CFFGLPlugin* instance = liveInstance(id);
        return instance ? pointerResult(instance->parameterDisplay(input.UIntValue)) : failResult();
    }

    case FF_SET_PARAMETER: {
        CFFGLPlugin* instance = liveInstance(id);
        SetParameterStruct request;
        if (!instance || !readRecord(input, request))
            return failResult();
        return uintResult(
            instance->setParameter(request.ParameterNumber, bitsFloat(request.NewParameterValue.UIntValue)));
    }

    case FF_GET_PARAMETER: {
        CFFGLPlugin* instance = liveInstance(id);
        return instance ? uintResult(floatBits(instance->getParameter(input.UIntValue))) : failResult();
    }

    case FF_SET_PARAMETER_ELEMENT_VALUE:
        return setElementValue(input, id);

    case FF_GET_INPUT_STATUS: {
        CFFGLPlugin* instance = liveInstance(id);
        return instance ? uintResult(instance->inputStatus(input.UIntValue)) : failResult();
    }

    case FF_CONNECT:
    case FF_DISCONNECT:
        return uintResult(liveInstance(id) ? FF_SUCCESS : FF_FAIL);

    case FF_SET_TIME: {
        CFFGLPlugin* instance = liveInstance(id);
        double seconds;
        // PointerValue holds the address of an eight-byte double here, since the time does not fit
        // the 32-bit UIntValue.
        if (!instance || !readRecord(input, seconds))
            return failResult();
        return uintResult(instance->setHostTime(seconds));
    }

    case FF_RESIZE: {
        CFFGLPlugin* instance = liveInstance(id);
        FFGLViewportStruct viewport;
        if (!instance || !readRecord(input, viewport))
            return failResult();
        // The viewport is a local, so resize must copy it and not keep the pointer.
        return uintResult(instance->resize(&viewport));
    }

    case FF_SET_BEATINFO: {
        CFFGLPlugin* instance = liveInstance(id);
        SetBeatinfoStruct beat;
        if (!instance || !readRecord(input, beat))
            return failResult();
        return uintResult(instance->setBeatInfo(beat.bpm, beat.barPhase));
    }

    case FF_SET_HOSTINFO: {
        CFFGLPlugin* instance = liveInstance(id);
        SetHostinfoStruct host;
        if (!instance || !readRecord(input, host))
            return failResult();
        return uintResult(instance->setHostInfo(host.name, host.version));
    }

    case FF_SET_SAMPLERATE: {
        CFFGLPlugin* instance = liveInstance(id);
        return instance ? uintResult(instance->setSampleRate(input.UIntValue)) : failResult();
    }

    case FF_GET_PARAMETER_EVENTS: {
        CFFGLPlugin* instance = liveInstance(id);
        auto* query = static_cast<GetParamEventsStruct*>(input.PointerValue);
        if (!instance || !query)
            return failResult();
        const FFUInt32 none = 0;
        // Success with a count of zero tells the host there is nothing pending; events is left
        // alone.
        std::memcpy(&query->numEvents, &none, sizeof none);
        return uintResult(FF_SUCCESS);
    }

    case FF_GET_PARAM_DISPLAY_NAME: {
        // No display names: success leaves the host's pre-filled buffer as is.
        GetStringStruct query;
        if (!liveInstance(id) || !readRecord(input, query) || !query.stringBuffer || query.maxToWrite == 0)
            return failResult();
        return uintResult(FF_SUCCESS);
    }

    case FF_INITIALISE:
    case FF_ENABLE_PLUGIN_CAP:
    default:
        return failResult();
    }
}

void copyBounded(char* field, size_t fieldSize, const char* text)
{
    std::memset(field, 0, fieldSize);
    if (!text)
        return;
    // Text as long as the field fills it without a terminator: 16 characters in the name leave no
    // zero, 6 leave ten.
    for (size_t i = 0; i < fieldSize && text[i] != '\0'; ++i)
        field[i] = text[i];
}

}  // namespace

CFFGLPluginInfo::CFFGLPluginInfo(FPCREATEINSTANCEGL createFn, const char* uniqueID, const char* name,
                                 FFUInt32 apiMajor, FFUInt32 apiMinor, FFUInt32 pluginMajor,
                                 FFUInt32 pluginMinor, FFUInt32 pluginType, const char* description,
                                 const char* about, FFUInt32 extendedDataSize, void* extendedDataBlock)
    : factory(createFn)
{
    std::memset(&info, 0, sizeof info);
    info.APIMajorVersion = apiMajor;
    info.APIMinorVersion = apiMinor;
    copyBounded(info.PluginUniqueID, sizeof info.PluginUniqueID, uniqueID);
    copyBounded(info.PluginName, sizeof info.PluginName, name);
    info.PluginType = pluginType;

    std::memset(&extendedInfo, 0, sizeof extendedInfo);
    extendedInfo.PluginMajorVersion = pluginMajor;
    extendedInfo.PluginMinorVersion = pluginMinor;
    // The pointers are stored, not the text, so the strings must outlive this object; string
    // literals do.
    extendedInfo.Description = description;
    extendedInfo.About = about;
    extendedInfo.FreeFrameExtendedDataSize = extendedDataSize;
    extendedInfo.FreeFrameExtendedDataBlock = extendedDataBlock;

    // A later construction replaces an earlier one.
    registeredInfo = this;
}

CFFGLPluginInfo::~CFFGLPluginInfo()
{
    // The test keeps the destruction of a replaced record from unregistering its successor.
    if (registeredInfo == this)
        registeredInfo = nullptr;
}

void FFGLLogToHost(const char* line)
{
    if (hostLog && line)
        hostLog(line);
}

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID)
{
    // An exception must not cross the C interface into a host that may be built with another
    // compiler.
    try {
        return dispatch(functionCode, inputValue, instanceID);
    } catch (...) {
        // Pointer-returning codes fail with the same pattern; nothing escapes.
        return failResult();
    }
}

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFGLLogCallback callback)
{
    // Passing null turns logging off, because FFGLLogToHost tests the pointer before calling it.
    hostLog = callback;
}
