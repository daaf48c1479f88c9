/*
 * Supplies the default answers for host calls a plug-in does not override: parameter access fails
 * or yields zero, while time, beat, host and viewport data are stored in members for derived
 * classes to read.
 */
#include "FFGLPlugin.h"

#include <cstring>

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation)
{
    SetTopLeftTexturesSupported(supportTopLeftTextureOrientation);
}

CFFGLPlugin::~CFFGLPlugin() = default;

const char* CFFGLPlugin::parameterDisplay(FFUInt32)
{
    return nullptr;
}

FFUInt32 CFFGLPlugin::setParameter(FFUInt32, float)
{
    // A plug-in with parameters has to override this, because instantiation applies the defaults
    // through it and gives up on the first failure.
    return FF_FAIL;
}

FFUInt32 CFFGLPlugin::setTextParameter(FFUInt32, const char*)
{
    return FF_FAIL;
}

float CFFGLPlugin::getParameter(FFUInt32)
{
    return 0.0f;
}

FFMixed CFFGLPlugin::getTextParameter(FFUInt32)
{
    FFMixed result;
    std::memset(&result, 0, sizeof result);
    result.UIntValue = FF_FAIL;
    return result;
}

FFUInt32 CFFGLPlugin::setHostTime(double seconds)
{
    hostTime = seconds;
    return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::setBeatInfo(float newBpm, float newBarPhase)
{
    bpm = newBpm;
    barPhase = newBarPhase;
    return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::setHostInfo(const char* newHostName, const char* newHostVersion)
{
    // A null string becomes empty, since assigning a null pointer to std::string is undefined.
    hostName = newHostName ? newHostName : "";
    hostVersion = newHostVersion ? newHostVersion : "";
    return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::setSampleRate(FFUInt32 rate)
{
    hostSampleRate = rate;
    return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::inputStatus(FFUInt32 index)
{
    // Valid indices run from 0 to the maximum minus one: with a maximum of 1, index 0 gives 1 and
    // index 1 fails.
    return index < GetMaxInputs() ? 1u : FF_FAIL;
}

const char* CFFGLPlugin::shortName()
{
    return nullptr;
}

FFUInt32 CFFGLPlugin::connect()
{
    return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::disconnect()
{
    return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::resize(const FFGLViewportStruct* viewport)
{
    if (!viewport)
        return FF_FAIL;
    currentViewport = *viewport;
    return FF_SUCCESS;
}
