// The library's one plug-in information record and the entry points.
// A deliverable defines one static CFFGLPluginInfo; its constructor registers
// it with the dispatcher before the host can call plugMain.
#pragma once

#include "FFGL.h"

class CFFGLPlugin;

// Factory: stores a new object in *out and returns FF_SUCCESS, or stores null
// and returns FF_FAIL. Must not throw.
typedef FFUInt32 (*FPCREATEINSTANCEGL)(CFFGLPlugin** out);

class CFFGLPluginInfo {
public:
    CFFGLPluginInfo(FPCREATEINSTANCEGL createFn, const char* uniqueID, const char* name,
                    FFUInt32 apiMajor, FFUInt32 apiMinor, FFUInt32 pluginMajor, FFUInt32 pluginMinor,
                    FFUInt32 pluginType, const char* description, const char* about,
                    FFUInt32 extendedDataSize = 0, void* extendedDataBlock = nullptr);
    ~CFFGLPluginInfo();
    CFFGLPluginInfo(const CFFGLPluginInfo&) = delete;
    CFFGLPluginInfo& operator=(const CFFGLPluginInfo&) = delete;

    const PluginInfoStruct* GetPluginInfo() const { return &info; }
    const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extendedInfo; }
    FPCREATEINSTANCEGL GetFactory() const { return factory; }

private:
    PluginInfoStruct info;
    PluginExtendedInfoStruct extendedInfo;
    FPCREATEINSTANCEGL factory;
};

// Forwards one finished line to the function the host registered through
// SetLogCallback; does nothing when none is registered or line is null.
void FFGLLogToHost(const char* line);

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID);
FFGL_EXPORT void FFGL_CALL SetLogCallback(FFGLLogCallback callback);
