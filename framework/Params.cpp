/*
 * Builds parameter descriptors, checks a whole list of them, and runs the store that keeps a
 * target and a current value per parameter. A list enters through adopt, which validates it and
 * fills both value arrays from the defaults. After that setTarget writes values cleaned up for
 * their kind, smooth moves the smoothed ones towards their targets, and current reads the result.
 * Display text comes from the target, not from the moving value. computeOffsets turns modulation
 * slots into additive offsets without changing the store, and applyModulation later combines such
 * an offset with a value.
 */
#include "framework/Params.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace kelvaro {

namespace {

// Kinds whose value always lives in 0..1.
bool isUnitRangeKind(ParamKind kind) {
    // Option is left to the default branch although it starts at 0: its upper limit follows from
    // the number of texts, and validateLayout checks that separately.
    switch (kind) {
        case ParamKind::Boolean:
        case ParamKind::Event:
        case ParamKind::XPos:
        case ParamKind::YPos:
        case ParamKind::Red:
        case ParamKind::Green:
        case ParamKind::Blue:
        case ParamKind::Alpha:
        case ParamKind::Buffer:
            return true;
        default:
            return false;
    }
}

// Integer is continuous for modulation, but a smoothed integer would show
// fractional values between steps.
bool isSmoothableKind(ParamKind kind) {
    return kind != ParamKind::Integer && isContinuousKind(kind);
}

bool isKnownKind(ParamKind kind) {
    // A cast can yield a ParamKind without an enumerator, so the number itself is compared with
    // the first and the last one.
    const auto k = static_cast<int32_t>(kind);
    return k >= static_cast<int32_t>(ParamKind::Float) && k <= static_cast<int32_t>(ParamKind::Buffer);
}

// NaN fails both comparisons and comes back unchanged. setTarget therefore filters non-finite
// input before the call, and applyModulation tests the result after it.
float clampToRange(float v, float lo, float hi) {
    if (v > hi) return hi;
    if (v < lo) return lo;
    return v;
}

// Fixed-point text independent of the process locale: a host may have set a
// locale whose decimal separator is a comma.
std::string formatFixed(float value, int decimals) {
    // The largest float needs 39 integer digits; 64 leaves room for sign and
    // fraction.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return std::string();
    // to_chars writes no terminating zero, so the end of the text is result.ptr.
    return std::string(buffer, result.ptr);
}

// One less than the 16 bytes of PluginBase's displayBuffer, which leaves room for the terminating
// zero.
constexpr size_t kDisplayLength = 15;

}  // namespace

// --- descriptor ---

ParamDesc::ParamDesc(uint32_t id_, std::string name_, ParamKind kind_, float defaultValue_, float min_, float max_)
    : id(id_), name(std::move(name_)), kind(kind_), defaultValue(defaultValue_), min(min_), max(max_) {}

float ParamDesc::applyModulation(float value, float offset) const {
    // With no offset the value passes through untouched, so a cyclic value resting exactly on max
    // is not wrapped to min.
    if (offset == 0.0f || !isContinuousKind(kind)) return value;
    const float v = value + offset;
    float result;
    if (cyclic) {
        const float range = max - min;
        // fmod keeps the sign of its first argument, so a negative remainder is moved up by one
        // range. With a range of 0..1, a sum of 1.25 gives 0.25, and a sum of -0.25 gives -0.25
        // and then 0.75.
        float f = std::fmod(v - min, range);
        if (f < 0.0f) f += range;
        result = min + f;
    } else {
        result = clampToRange(v, min, max);
    }
    // A NaN offset, or an infinite one on a cyclic range, must not reach a
    // shader uniform.
    return std::isfinite(result) ? result : value;
}

// --- factories ---

ParamDesc FloatParam(uint32_t id, std::string name, float defaultValue, float min, float max, float smoothing) {
    ParamDesc d(id, std::move(name), ParamKind::Float, defaultValue, min, max);
    d.smoothing = smoothing;
    return d;
}

// The store works in float, so whole numbers beyond 16777216 in magnitude may be rounded here.
ParamDesc IntParam(uint32_t id, std::string name, int32_t defaultValue, int32_t min, int32_t max) {
    return ParamDesc(id, std::move(name), ParamKind::Integer, static_cast<float>(defaultValue),
                     static_cast<float>(min), static_cast<float>(max));
}

ParamDesc BoolParam(uint32_t id, std::string name, bool on) {
    return ParamDesc(id, std::move(name), ParamKind::Boolean, on ? 1.0f : 0.0f, 0.0f, 1.0f);
}

ParamDesc OptionParam(uint32_t id, std::string name, std::vector<std::string> texts, int32_t defaultIndex) {
    // Has to be read before texts is moved away below. Three texts give the range 0..2. An empty
    // list gives 0, because size() - 1 would wrap round to a huge number, and validateLayout then
    // rejects the missing options.
    const float max = texts.empty() ? 0.0f : static_cast<float>(texts.size() - 1);
    ParamDesc d(id, std::move(name), ParamKind::Option, static_cast<float>(defaultIndex), 0.0f, max);
    d.options = std::move(texts);
    return d;
}

// The caller picks the channel through kind; the range is fixed at the 0..1 that validateLayout
// demands for the colour channels and alpha.
ParamDesc ColorParam(uint32_t id, std::string name, ParamKind kind, float defaultValue) {
    return ParamDesc(id, std::move(name), kind, defaultValue, 0.0f, 1.0f);
}

ParamDesc XPosParam(uint32_t id, std::string name, float defaultValue, float smoothing) {
    ParamDesc d(id, std::move(name), ParamKind::XPos, defaultValue, 0.0f, 1.0f);
    d.smoothing = smoothing;
    return d;
}

ParamDesc YPosParam(uint32_t id, std::string name, float defaultValue, float smoothing) {
    ParamDesc d(id, std::move(name), ParamKind::YPos, defaultValue, 0.0f, 1.0f);
    d.smoothing = smoothing;
    return d;
}

// The default is fixed at 0 as validateLayout requires for buffers; elementCount must not be 0 or
// the layout is rejected.
ParamDesc BufferParam(uint32_t id, std::string name, uint32_t elementCount) {
    ParamDesc d(id, std::move(name), ParamKind::Buffer, 0.0f, 0.0f, 1.0f);
    d.bufferSize = elementCount;
    return d;
}

// --- transformers ---

ParamDesc makeCyclic(ParamDesc desc) {
    // Descriptors cannot be copied, so the transformers take one by value and hand it back by
    // move. Callers pass a temporary or use std::move.
    desc.cyclic = true;
    return desc;
}

ParamDesc withGroup(ParamDesc desc, std::string group) {
    desc.group = std::move(group);
    return desc;
}

// Appends at the end, so calls must come in the order of the ids: validateLayout wants each id to
// equal its position.
void addParamToGroup(std::vector<ParamDesc>& list, ParamDesc desc, std::string group) {
    list.push_back(withGroup(std::move(desc), std::move(group)));
}

// --- validation ---

bool isContinuousKind(ParamKind kind) {
    // The kinds a modulation offset may move. setupParameters, computeOffsets and applyModulation
    // all rely on this list, so a kind added here becomes a possible target in all three.
    switch (kind) {
        case ParamKind::Float:
        case ParamKind::Integer:
        case ParamKind::XPos:
        case ParamKind::YPos:
        case ParamKind::Red:
        case ParamKind::Green:
        case ParamKind::Blue:
        case ParamKind::Alpha:
            return true;
        default:
            return false;
    }
}

// The result is false in both cases, so a failing check can store its message and return in one
// statement. A null error drops the message, and the address test skips a pointless
// self-assignment.
bool setError(std::string* error, const std::string& message) {
    if (error != nullptr && error != &message) *error = message;
    return false;
}

// Stops at the first broken rule and reports the position and name of that parameter. On success
// error is left as it was, and an empty list passes.
bool validateLayout(const std::vector<ParamDesc>& descs, std::string* error) {
    std::set<std::string> names;
    for (size_t i = 0; i < descs.size(); ++i) {
        const ParamDesc& d = descs[i];
        const std::string prefix = "parameter " + std::to_string(i) + " ('" + d.name + "')";
        auto fail = [&](const char* text) { return setError(error, prefix + text); };
        const bool isOption = d.kind == ParamKind::Option;

        // Ids double as indices: the modulation block builds its ids as base plus offset and reads
        // the store with the same sums. A gap or a swap would make those reads hit another
        // parameter.
        if (d.id != i) {
            return fail((": id " + std::to_string(d.id) + " must equal its position " + std::to_string(i)).c_str());
        }
        if (d.name.empty()) return fail(": name is empty");
        if (!names.insert(d.name).second) return fail(": duplicate name");
        // setTarget falls back on the default when it gets a non-finite value, so the default
        // itself must be finite.
        if (!std::isfinite(d.defaultValue) || !std::isfinite(d.min) || !std::isfinite(d.max)) {
            return fail(": non-finite default or range");
        }
        if (isUnitRangeKind(d.kind) && !(d.min == 0.0f && d.max == 1.0f)) {
            return fail(": this kind always uses the range 0..1");
        }
        if (isOption) {
            if (d.options.empty()) return fail(": option parameter without options");
            if (!(d.min == 0.0f && d.max == static_cast<float>(d.options.size() - 1))) {
                return fail(": option range must be 0..(options - 1)");
            }
        } else {
            if (!d.options.empty()) return fail(": options given for a non-option parameter");
            // A single option has the range 0..0, so options skip this one.
            if (!(d.min < d.max)) return fail(": min must be less than max");
        }
        if (!(d.min <= d.defaultValue && d.defaultValue <= d.max)) return fail(": default outside range");
        // adopt copies the default into the store without rounding, unlike setTarget, so a
        // fraction here would stay in a whole-number parameter.
        if ((d.kind == ParamKind::Integer || isOption) && std::floor(d.defaultValue) != d.defaultValue) {
            return fail(": default must be a whole number");
        }
        // Written as a negated >= so that NaN is rejected as well.
        if (!(d.smoothing >= 0.0f) || (d.smoothing != 0.0f && !isSmoothableKind(d.kind))) {
            return fail(": smoothing is only valid (and >= 0) for continuous parameters");
        }
        if (d.cyclic && d.kind != ParamKind::Float) return fail(": only Float parameters can be cyclic");
        // Both sides must agree: true for a buffer that has a size, and false for other kinds
        // without one.
        if ((d.bufferSize != 0) != (d.kind == ParamKind::Buffer)) {
            return fail(": buffer parameters need a size, other kinds must not have one");
        }
        if (d.kind == ParamKind::Buffer && d.defaultValue != 0.0f) {
            return fail(": buffer parameters have no default value");
        }
        // A kind outside the enumeration would pass every rule above and then
        // be registered with no record at all, shifting every later index.
        if (!isKnownKind(d.kind)) return fail(": unknown parameter kind");
    }
    return true;
}

// 2.5 gives 3 and -2.5 gives -3.
int32_t roundHalfAway(float value) {
    if (!std::isfinite(value)) return 0;
    // std::round rounds halves away from zero without leaving float, so only
    // the int32 limits need care; 2^31 is exact in float.
    const float r = std::round(value);
    // Converting a float outside the int32 range is undefined behaviour, so such values saturate:
    // 3e9 gives 2147483647.
    if (r >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// --- store ---

bool ParamLayout::adopt(std::vector<ParamDesc>&& incoming, std::string* error) {
    // Take the list at once so that it is consumed on failure as well.
    std::vector<ParamDesc> list = std::move(incoming);
    // Cleared before the check, so a rejected list leaves an empty store rather than the previous
    // layout. setTarget then returns false and current returns 0 for any index.
    currentValues.clear();
    targets.clear();
    descs.clear();
    if (!validateLayout(list, error)) return false;
    descs = std::move(list);
    targets.reserve(descs.size());
    for (const ParamDesc& d : descs) targets.push_back(d.defaultValue);
    // Both arrays start equal, so smooth has nothing to move until a target changes.
    currentValues = targets;
    return true;
}

// Fails just for an index outside the layout; other input is accepted after being fitted to the
// kind. For an Integer with the range 0..10, 12.6 is rounded to 13 and then clamped to 10.
bool ParamLayout::setTarget(uint32_t index, float value) {
    if (index >= descs.size()) return false;
    const ParamDesc& d = descs[index];
    float t;
    if (!std::isfinite(value)) {
        t = d.defaultValue;
    } else {
        switch (d.kind) {
            case ParamKind::Integer:
            case ParamKind::Option:
                // Rounded in float: an integer range may reach beyond int32.
                t = clampToRange(std::round(value), d.min, d.max);
                break;
            case ParamKind::Boolean:
            case ParamKind::Event:
                t = value >= 0.5f ? 1.0f : 0.0f;
                break;
            // A buffer has no single value, so whatever is sent is stored as 0.
            case ParamKind::Buffer:
                t = 0.0f;
                break;
            default:
                t = clampToRange(value, d.min, d.max);
                break;
        }
    }
    targets[index] = t;
    // Without smoothing the current value jumps along with the target; otherwise it stays behind
    // for smooth to move.
    if (!(d.smoothing > 0.0f)) currentValues[index] = t;
    return true;
}

void ParamLayout::smooth(float dt) {
    // The negated test also stops a NaN dt, which would otherwise spread into the stored values.
    if (!(dt > 0.0f)) return;
    for (size_t i = 0; i < descs.size(); ++i) {
        const ParamDesc& d = descs[i];
        const float s = d.smoothing;
        if (!(s > 0.0f)) continue;
        const float c = currentValues[i];
        const float t = targets[i];
        // A settled value would stay exactly where it is; skip the exp.
        if (c == t) continue;
        // Exponential approach with s as its time constant, so the speed does not depend on the
        // frame rate: two steps of dt / 2 end where one step of dt does, apart from rounding. With
        // s = 0.5, dt = 0.5, c = 0 and t = 1, e is about 0.368 and next about 0.632.
        const float e = std::exp(-dt / s);
        float next = (1.0f - e) * (t - c) + c;
        // Land on the target instead of creeping towards it for ever.
        if (std::fabs(t - next) <= (d.max - d.min) * 1e-5f) next = t;
        currentValues[i] = next;
    }
}

float ParamLayout::current(uint32_t index) const {
    return index < currentValues.size() ? currentValues[index] : 0.0f;
}

int32_t ParamLayout::currentInt(uint32_t index) const {
    return roundHalfAway(current(index));
}

// Ends all running smoothing at once; initialiseGL uses it so that the first frame starts from
// settled values.
void ParamLayout::snapCurrentToTargets() {
    currentValues = targets;
}

// The pointer leads into descs, so the next adopt makes it invalid. Null means the index is
// outside the layout.
const ParamDesc* ParamLayout::get(uint32_t index) const {
    return index < descs.size() ? &descs[index] : nullptr;
}

std::string ParamLayout::displayText(uint32_t index) const {
    if (index >= descs.size()) return std::string();
    const ParamDesc& d = descs[index];
    const float t = targets[index];
    std::string text;
    switch (d.kind) {
        case ParamKind::Integer: {
            char buffer[24];
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long>(roundHalfAway(t)));
            text.assign(buffer, r.ptr);
            break;
        }
        case ParamKind::Boolean:
            text = t >= 0.5f ? "On" : "Off";
            break;
        case ParamKind::Event:
            text = t >= 0.5f ? "Triggered" : "-";
            break;
        case ParamKind::Option: {
            const int32_t option = roundHalfAway(t);
            if (option >= 0 && static_cast<size_t>(option) < d.options.size()) text = d.options[option];
            break;
        }
        case ParamKind::Buffer:
            break;
        default: {
            const float range = d.max - d.min;
            // A wide range needs less precision: 5 in a range of 0..10 shows as 5.0, and 0.5 in a
            // range of 0..1 shows as 0.50.
            text = formatFixed(t, range >= 10.0f ? 1 : 2);
            break;
        }
    }
    if (text.size() > kDisplayLength) text.resize(kDisplayLength);
    return text;
}

void ParamLayout::computeOffsets(float master, const ModulationSlot* slots, size_t slotCount, const float* sources,
                                 size_t sourceCount, std::vector<float>& offsets) const {
    // Sized and zeroed on every call, so offsets do not pile up from frame to frame, and the early
    // return below leaves no modulation at all.
    offsets.assign(descs.size(), 0.0f);
    if (!(master > 0.0f) || slots == nullptr || sources == nullptr) return;
    for (size_t i = 0; i < slotCount; ++i) {
        const ModulationSlot& slot = slots[i];
        // Source 0 means off. The sign is tested before the cast, which would turn a negative
        // source into a huge index.
        if (slot.source <= 0 || static_cast<size_t>(slot.source) >= sourceCount) continue;
        const ParamDesc* target = get(slot.target);
        if (target == nullptr || !isContinuousKind(target->kind)) continue;
        const float value = sources[slot.source];
        // One non-finite source or depth drops just its own slot and does not spoil the sum of
        // another slot on the same target.
        if (!std::isfinite(value) || !std::isfinite(slot.depth)) continue;
        // Depth counts in fractions of the target's full range: with a range of 0..10, depth 0.5,
        // master 1 and a source at 0.8, the offset is 4. Slots on the same target add up, and the
        // limits are applied later in applyModulation.
        offsets[slot.target] += (target->max - target->min) * (slot.depth * master * value);
    }
}

}  // namespace kelvaro
