/*
 * A plug-in that counts the calls it receives in the global controls and fails on request through
 * the switches there, followed by helpers that call plugMain and compare values bit for bit. Every
 * instance shares controls, so a test has to reset it before counting. Parameter ids run from 100
 * to 106, while setParameter, getParameter and parameterDisplay take positions from 0 to 6.
 */
#include "TestPlugin.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

TestControls controls;

// Values start at zero, not at the declared defaults; those reach an instance through
// setParameter.
TestPlugin::TestPlugin() : CFFGLPlugin(false), values(kNumParams, 0.0f)
{
    ++controls.constructed;
    SetMinInputs(1);
    SetMaxInputs(2);
    SetTimeSupported(true);

    // Ids differ from positions so that look-ups by id and by index differ.
    SetParamInfo(100, "Amount", FF_TYPE_STANDARD, 1.5f);
    SetParamInfo(101, "Count", FF_TYPE_INTEGER, 4.0f);
    // The record must exist first, because a range set on an unknown id is ignored.
    SetParamRange(101, 1.0f, 10.0f);
    SetParamInfo(102, "Enabled", FF_TYPE_BOOLEAN, true);
    SetParamInfo(103, "Trigger", FF_TYPE_EVENT, false);
    SetOptionParamInfo(104, "Mode", 3, 2.0f);
    SetParamElementInfo(104, 0, "Off", 0.0f);
    SetParamElementInfo(104, 1, "Soft", 1.0f);
    SetParamElementInfo(104, 2, "Hard", 2.0f);
    SetBufferParamInfo(105, "FFT", 4, FF_USAGE_FFT);
    SetParamGroup(105, "Audio Analysis");
    SetParamInfo(106, "Secret", FF_TYPE_XPOS, -0.25f);
    FindParamRecord(106)->visible = false;
}

TestPlugin::~TestPlugin()
{
    ++controls.destroyed;
}

FFUInt32 TestPlugin::initialiseGL(const FFGLViewportStruct* vp)
{
    ++controls.initialiseGL;
    controls.lastViewport = *vp;
    return controls.initialiseFails ? FF_FAIL : FF_SUCCESS;
}

FFUInt32 TestPlugin::deinitialiseGL()
{
    ++controls.deinitialiseGL;
    return FF_SUCCESS;
}

FFUInt32 TestPlugin::processFrame(ProcessOpenGLStruct*)
{
    ++controls.frames;
    return FF_SUCCESS;
}

// The text lives in a member buffer, so the next call on the same instance overwrites it.
const char* TestPlugin::parameterDisplay(FFUInt32 index)
{
    if (index >= values.size())
        return nullptr;
    std::snprintf(display, sizeof display, "%g", values[index]);
    return display;
}

FFUInt32 TestPlugin::setParameter(FFUInt32 index, float value)
{
    // Logged before the checks, so a refused index still appears in setOrder.
    controls.setOrder.push_back(index);
    if (index >= values.size() || static_cast<int>(index) == controls.refuseIndex)
        return FF_FAIL;
    values[index] = value;
    return FF_SUCCESS;
}

float TestPlugin::getParameter(FFUInt32 index)
{
    return index < values.size() ? values[index] : 0.0f;
}

FFUInt32 TestPlugin::connect()
{
    ++controls.connects;
    return FF_SUCCESS;
}

FFUInt32 TestPlugin::disconnect()
{
    ++controls.disconnects;
    return FF_SUCCESS;
}

FFUInt32 createTestPlugin(CFFGLPlugin** out)
{
    *out = nullptr;
    // Both failures come after the null store, so the caller never sees a stale pointer.
    if (controls.factoryThrows)
        throw std::runtime_error("factory");
    if (controls.factoryFails)
        return FF_FAIL;
    *out = new TestPlugin;
    return FF_SUCCESS;
}

FFMixed callUInt(FFUInt32 code, FFUInt32 value, FFInstanceID id)
{
    FFMixed input;
    // On a little-endian machine value 5 arrives as 0xA5A5A5A500000005, which exposes a dispatcher
    // that reads all 64 bits.
    std::memset(&input, 0xA5, sizeof input);
    input.UIntValue = value;
    return plugMain(code, input, id);
}

FFMixed callPtr(FFUInt32 code, const void* pointer, FFInstanceID id)
{
    FFMixed input;
    input.PointerValue = const_cast<void*>(pointer);
    return plugMain(code, input, id);
}

uint64_t bits64(FFMixed result)
{
    // Copying the whole union also shows bits above a 32-bit answer, which reading UIntValue would
    // hide.
    uint64_t bits;
    static_assert(sizeof bits == sizeof result, "the result is 8 bytes");
    std::memcpy(&bits, &result, sizeof bits);
    return bits;
}

uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
