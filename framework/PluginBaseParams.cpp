// PluginBase: adoption of the parameter list, its registration with the SDK
// records the host queries, and the reads plug-in classes use.
#include "framework/PluginBase.h"

#include <string>
#include <utility>

namespace kelvaro {

// The list is adopted before anything is registered, so a rejected one leaves layoutValid false
// and makes no SetParamInfo call at all. Since descs has been moved from, the loop reads
// layout.descs. Success does not touch layoutValid.
void PluginBase::applyLayout(std::vector<ParamDesc> descs) {
    std::string error;
    if (!layout.adopt(std::move(descs), &error)) {
        layoutValid = false;
        // Building a std::string from a null pointer is undefined, so missing metadata or a
        // missing name becomes an empty text.
        const char* name = (metadata != nullptr && metadata->name != nullptr) ? metadata->name : "";
        logError(std::string(name) + ": invalid parameter layout: " + error);
        return;
    }

    for (const ParamDesc& d : layout.descs) {
        const char* name = d.name.c_str();
        switch (d.kind) {
            case ParamKind::Float: {
                SetParamInfo(d.id, name, FF_TYPE_STANDARD, d.defaultValue);
                SetParamRange(d.id, d.min, d.max);
                // The SDK clamps a standard default into 0..1; the host must
                // see the real one.
                if (FFGLParamRecord* record = FindParamRecord(d.id)) record->defaultValue = d.defaultValue;
                break;
            }
            case ParamKind::Integer:
                SetParamInfo(d.id, name, FF_TYPE_INTEGER, d.defaultValue);
                SetParamRange(d.id, d.min, d.max);
                break;
            case ParamKind::Boolean:
                // Same 0.5 threshold as paramBool: a default of 0.5 registers as true, 0.49 as
                // false.
                SetParamInfo(d.id, name, FF_TYPE_BOOLEAN, d.defaultValue >= 0.5f);
                break;
            case ParamKind::Event:
                SetParamInfo(d.id, name, FF_TYPE_EVENT, false);
                break;
            case ParamKind::Option: {
                const auto count = static_cast<unsigned int>(d.options.size());
                SetOptionParamInfo(d.id, name, count, d.defaultValue);
                // An element's value is its position, so three options carry 0, 1 and 2, and the
                // default is read on that same scale.
                for (unsigned int i = 0; i < count; ++i) {
                    SetParamElementInfo(d.id, i, d.options[i].c_str(), static_cast<float>(i));
                }
                break;
            }
            case ParamKind::XPos:
                SetParamInfo(d.id, name, FF_TYPE_XPOS, d.defaultValue);
                break;
            case ParamKind::YPos:
                SetParamInfo(d.id, name, FF_TYPE_YPOS, d.defaultValue);
                break;
            case ParamKind::Red:
                SetParamInfo(d.id, name, FF_TYPE_RED, d.defaultValue);
                break;
            case ParamKind::Green:
                SetParamInfo(d.id, name, FF_TYPE_GREEN, d.defaultValue);
                break;
            case ParamKind::Blue:
                SetParamInfo(d.id, name, FF_TYPE_BLUE, d.defaultValue);
                break;
            case ParamKind::Alpha:
                SetParamInfo(d.id, name, FF_TYPE_ALPHA, d.defaultValue);
                break;
            case ParamKind::Buffer:
                SetBufferParamInfo(d.id, name, d.bufferSize, FF_USAGE_FFT);
                break;
        }
        if (!d.group.empty()) SetParamGroup(d.id, d.group.c_str());
    }
}

// Works on a copy: the stored value stays unmodulated and the offset is applied afresh on each
// read. An index beyond modOffsets, or an offset of 0, returns the layout's value as it is.
// paramInt and paramBool read through here, so they see modulation too.
float PluginBase::paramValue(uint32_t index) const {
    float v = layout.current(index);
    if (index < modOffsets.size() && modOffsets[index] != 0.0f) {
        if (const ParamDesc* d = layout.get(index)) v = d->applyModulation(v, modOffsets[index]);
    }
    return v;
}

int32_t PluginBase::paramInt(uint32_t index) const {
    // Rounding comes after modulation, so an offset can move the result to a neighbouring integer.
    return roundHalfAway(paramValue(index));
}

bool PluginBase::paramBool(uint32_t index) const {
    return paramValue(index) >= 0.5f;
}

}  // namespace kelvaro
