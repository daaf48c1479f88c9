// Parameter descriptors, their validation and the per-object parameter store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvaro {

// The numbers run without a gap, and isKnownKind tests the two ends Float and Buffer. A kind added
// outside them needs that test changed, and a new kind must also be sorted into the switches of
// isUnitRangeKind and isContinuousKind.
enum class ParamKind : int32_t {
    Float = 0,
    Integer = 1,
    Boolean = 2,
    Event = 3,
    Option = 4,
    XPos = 5,
    YPos = 6,
    Red = 7,
    Green = 8,
    Blue = 9,
    Alpha = 10,
    Buffer = 11,
};

// Plain data that the constructor does not check. validateLayout enforces how the fields fit
// together: options belong to Option, cyclic to Float and bufferSize to Buffer.
struct ParamDesc {
    uint32_t id;
    std::string name;
    ParamKind kind;
    float defaultValue;
    float min;
    float max;
    std::vector<std::string> options;
    std::string group;
    // Time constant in the unit of smooth's dt: after this long about 63 percent of the gap to the
    // target is closed. 0 makes changes immediate.
    float smoothing = 0.0f;
    // Treats min and max as the same point, so a modulated value leaving one end comes back in at
    // the other.
    bool cyclic = false;
    uint32_t bufferSize = 0;

    ParamDesc(uint32_t id, std::string name, ParamKind kind, float defaultValue, float min, float max);
    ParamDesc(ParamDesc&&) = default;
    ParamDesc& operator=(ParamDesc&&) = default;
    ParamDesc(const ParamDesc&) = delete;  // moved, never shared
    ParamDesc& operator=(const ParamDesc&) = delete;
    ~ParamDesc() = default;

    // value with a modulation offset: wrapped for cyclic, clamped otherwise;
    // unchanged for offset 0 and for kinds modulation cannot move.
    float applyModulation(float value, float offset) const;
};

// --- factories ---
ParamDesc FloatParam(uint32_t id, std::string name, float defaultValue, float min, float max, float smoothing);
ParamDesc IntParam(uint32_t id, std::string name, int32_t defaultValue, int32_t min, int32_t max);
ParamDesc BoolParam(uint32_t id, std::string name, bool on);
ParamDesc OptionParam(uint32_t id, std::string name, std::vector<std::string> texts, int32_t defaultIndex);
ParamDesc ColorParam(uint32_t id, std::string name, ParamKind kind, float defaultValue);
ParamDesc XPosParam(uint32_t id, std::string name, float defaultValue, float smoothing);
ParamDesc YPosParam(uint32_t id, std::string name, float defaultValue, float smoothing);
ParamDesc BufferParam(uint32_t id, std::string name, uint32_t elementCount);

// --- transformers ---
ParamDesc makeCyclic(ParamDesc desc);
ParamDesc withGroup(ParamDesc desc, std::string group);
void addParamToGroup(std::vector<ParamDesc>& list, ParamDesc desc, std::string group);

bool isContinuousKind(ParamKind kind);
bool validateLayout(const std::vector<ParamDesc>& descs, std::string* error);
bool setError(std::string* error, const std::string& message);

// Nearest integer, halves away from zero; 0 for a non-finite value.
int32_t roundHalfAway(float value);

// One modulation slot of one frame.
struct ModulationSlot {
    // Index into the sources array given to computeOffsets; 0 or less switches the slot off.
    int32_t source = 0;
    // Index of the parameter itself, not a position in a target menu.
    uint32_t target = 0;
    // Share of the target's range at full source and master; a negative depth moves the target the
    // other way.
    float depth = 0.0f;
};

// The three vectors are parallel and get their length together in adopt. setTarget checks the
// index against descs alone before writing to the other two, so resizing one by hand would break
// its bounds check.
class ParamLayout {
public:
    std::vector<ParamDesc> descs;
    // Values as last set, after rounding and clamping; display text is made from these.
    std::vector<float> targets;
    // Values to render with; they trail the targets where a parameter has smoothing.
    std::vector<float> currentValues;

    bool adopt(std::vector<ParamDesc>&& incoming, std::string* error);

    bool setTarget(uint32_t index, float value);
    void smooth(float dt);
    float current(uint32_t index) const;
    int32_t currentInt(uint32_t index) const;
    void snapCurrentToTargets();
    const ParamDesc* get(uint32_t index) const;
    std::string displayText(uint32_t index) const;

    void computeOffsets(float master, const ModulationSlot* slots, size_t slotCount, const float* sources,
                        size_t sourceCount, std::vector<float>& offsets) const;

    size_t size() const { return descs.size(); }
};

}  // namespace kelvaro
