/*
 * Builds a plug-in's parameter table and looks records up in it. The setup calls append a record
 * in call order, and the element, range and group calls then amend it, so they must come after it.
 * A record has two keys: its position in the table, which is the number a host uses, and the id
 * chosen by the plug-in. The two agree when ids are registered as 0, 1, 2 and so on.
 */
#include "FFGLPluginManager.h"

namespace {

std::string textOrEmpty(const char* text)
{
    return text ? std::string(text) : std::string();
}

}  // namespace

const FFGLParamRecord* CFFGLPluginManager::GetParamRecord(FFUInt32 index) const
{
    // The pointer refers into the vector; adding another parameter may reallocate it and leave the
    // pointer dangling.
    return index < params.size() ? &params[index] : nullptr;
}

FFGLParamRecord* CFFGLPluginManager::GetParamRecord(FFUInt32 index)
{
    return index < params.size() ? &params[index] : nullptr;
}

FFGLParamRecord* CFFGLPluginManager::FindParamRecord(FFUInt32 id)
{
    // The search runs from the front, so if an id was registered twice the earlier record is
    // found.
    for (FFGLParamRecord& record : params)
        if (record.id == id)
            return &record;
    return nullptr;
}

const FFGLParamRecord* CFFGLPluginManager::FindParamRecord(FFUInt32 id) const
{
    for (const FFGLParamRecord& record : params)
        if (record.id == id)
            return &record;
    return nullptr;
}

void CFFGLPluginManager::SetParamInfo(FFUInt32 id, const char* name, FFUInt32 type, float defaultValue)
{
    FFGLParamRecord record;
    record.id = id;
    record.name = textOrEmpty(name);
    record.type = type;
    // Written so that a NaN default passes through rather than becoming 0.
    if (type == FF_TYPE_STANDARD) {
        // Only the standard type is held to 0..1: 1.5 becomes 1 and -0.2 becomes 0, while an
        // integer default of 5 stays 5.
        if (defaultValue < 0.0f)
            defaultValue = 0.0f;
        else if (defaultValue > 1.0f)
            defaultValue = 1.0f;
    }
    record.defaultValue = defaultValue;
    params.push_back(std::move(record));
}

void CFFGLPluginManager::SetParamInfo(FFUInt32 id, const char* name, FFUInt32 type, bool defaultValue)
{
    FFGLParamRecord record;
    record.id = id;
    record.name = textOrEmpty(name);
    record.type = type;
    record.defaultValue = defaultValue ? 1.0f : 0.0f;
    params.push_back(std::move(record));
}

void CFFGLPluginManager::SetOptionParamInfo(FFUInt32 id, const char* name, unsigned int elementCount,
                                            float defaultValue)
{
    FFGLParamRecord record;
    record.id = id;
    record.name = textOrEmpty(name);
    record.type = FF_TYPE_OPTION;
    record.defaultValue = defaultValue;
    // Elements start out default-constructed and are filled by SetParamElementInfo; set their
    // number here, as that call does not grow the list.
    record.elements.resize(elementCount);
    params.push_back(std::move(record));
}

void CFFGLPluginManager::SetParamElementInfo(FFUInt32 id, unsigned int elementIndex, const char* elementName,
                                             float value)
{
    FFGLParamRecord* record = FindParamRecord(id);
    // With three elements, index 3 is ignored, as is an unknown id.
    if (!record || elementIndex >= record->elements.size())
        return;
    record->elements[elementIndex].name = textOrEmpty(elementName);
    record->elements[elementIndex].value = value;
}

void CFFGLPluginManager::SetBufferParamInfo(FFUInt32 id, const char* name, unsigned int elementCount,
                                            FFUInt32 usage)
{
    FFGLParamRecord record;
    record.id = id;
    record.name = textOrEmpty(name);
    record.type = FF_TYPE_BUFFER;
    record.defaultValue = 0.0f;
    record.elements.resize(elementCount);
    record.usage = usage;
    params.push_back(std::move(record));
}

void CFFGLPluginManager::SetParamRange(FFUInt32 id, float min, float max)
{
    if (FFGLParamRecord* record = FindParamRecord(id))
        record->range = RangeStruct{min, max};
}

void CFFGLPluginManager::SetParamGroup(FFUInt32 id, const char* group)
{
    if (FFGLParamRecord* record = FindParamRecord(id))
        record->group = textOrEmpty(group);
}
