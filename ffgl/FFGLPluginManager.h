// Parameter records of one plug-in object: what the host's parameter queries
// (codes 4..6, 15, 31, 32, 35, 36, 41, 45, 47, 48, 50) are answered from.
#pragma once

#include "FFGL.h"

#include <string>
#include <vector>

struct FFGLParamElement {
    std::string name;
    float value = 0.0f;
};

struct FFGLParamRecord {
    FFUInt32 id = 0;
    std::string name;
    FFUInt32 type = FF_TYPE_STANDARD;
    float defaultValue = 0.0f;
    RangeStruct range{0.0f, 1.0f};
    std::vector<FFGLParamElement> elements;  // option elements or buffer elements
    FFUInt32 usage = FF_USAGE_STANDARD;
    std::string group;
    bool visible = true;
};

class CFFGLPluginManager {
public:
    CFFGLPluginManager() = default;
    virtual ~CFFGLPluginManager() = default;
    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

    // --- host-facing answers (the dispatcher calls these) ---
    FFUInt32 GetNumParams() const { return static_cast<FFUInt32>(params.size()); }
    // All return null for an unknown index.
    const FFGLParamRecord* GetParamRecord(FFUInt32 index) const;
    FFGLParamRecord* GetParamRecord(FFUInt32 index);

    FFUInt32 GetMinInputs() const { return minInputs; }
    FFUInt32 GetMaxInputs() const { return maxInputs; }
    bool GetTimeSupported() const { return timeSupported; }
    bool GetTopLeftTexturesSupported() const { return topLeftTexturesSupported; }

protected:
    // --- declaration, used by the plug-in's constructor ---
    // Range 0..1; a standard (type 10) default is stored clamped into 0..1.
    void SetParamInfo(FFUInt32 id, const char* name, FFUInt32 type, float defaultValue);
    void SetParamInfo(FFUInt32 id, const char* name, FFUInt32 type, bool defaultValue);  // switch: 0 or 1
    void SetOptionParamInfo(FFUInt32 id, const char* name, unsigned int elementCount, float defaultValue);
    void SetParamElementInfo(FFUInt32 id, unsigned int elementIndex, const char* elementName, float value);
    void SetBufferParamInfo(FFUInt32 id, const char* name, unsigned int elementCount, FFUInt32 usage);
    void SetParamRange(FFUInt32 id, float min, float max);
    void SetParamGroup(FFUInt32 id, const char* group);

    // Look-up by id, not by position.
    FFGLParamRecord* FindParamRecord(FFUInt32 id);
    const FFGLParamRecord* FindParamRecord(FFUInt32 id) const;

    void SetMinInputs(FFUInt32 n) { minInputs = n; }
    void SetMaxInputs(FFUInt32 n) { maxInputs = n; }
    void SetTimeSupported(bool supported) { timeSupported = supported; }
    void SetTopLeftTexturesSupported(bool supported) { topLeftTexturesSupported = supported; }

private:
    std::vector<FFGLParamRecord> params;
    FFUInt32 minInputs = 0;
    FFUInt32 maxInputs = 0;
    bool timeSupported = false;
    bool topLeftTexturesSupported = false;
};
