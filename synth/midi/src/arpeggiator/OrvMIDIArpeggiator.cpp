// Arpeggiator parameters: reading and writing the pattern by index.

#include "arpeggiator/OrvMIDIArpeggiator.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "ArpeggiatorParameters.h"
#include "OrvEditBuffer.h"

using ZV::MIDIArpeggiator_Data;

namespace {

// Maps numbered parameters with float values onto the fields of the arpeggiator pattern and passes
// changes on to the engine. Writes are limited to each field's range and report whether anything
// changed, so an unchanged value causes no further work. An edit on the audio thread changes the
// playing pattern directly, is forwarded as an index and a value, and rebuilds the steps at once.
// Edits from elsewhere go through withShared, then inform the master clock and raise the change
// count. Some numbers are actions, such as rotating or clearing, and have no value of their own to
// read back.
constexpr int32_t kSplitLearn = 13;
constexpr int32_t kRotateRight = 17;
constexpr int32_t kRotateLeft = 18;
constexpr int32_t kBpmSync = 22;
constexpr int32_t kBpm = 23;
constexpr int32_t kSavePattern = 25;
constexpr int32_t kRestorePattern = 26;
constexpr int32_t kFirstClear = 27;
constexpr int32_t kFirstRandomize = 33;
constexpr int32_t kLastAction = 38;

// NaN compares false and so counts as off.
bool isOn(float x) { return x >= 0.5f; }

// The integer part, for any float: NaN counts as 0 and huge values stop at
// a bound that every limit below is well inside.
int32_t integerPart(float x) {
    if (std::isnan(x)) return 0;
    // The limit comes before the cast, because converting a float outside the range of int32_t is
    // undefined in C++.
    return static_cast<int32_t>(std::clamp(x, -1.0e9f, 1.0e9f));
}

// Compared as an unsigned number: a negative value gives the upper bound.
int32_t unsignedLimit(int32_t v, int32_t lo, int32_t hi) {
    const uint32_t u = static_cast<uint32_t>(v);
    if (u > static_cast<uint32_t>(hi)) return hi;
    if (u < static_cast<uint32_t>(lo)) return lo;
    return v;
}

// The result is what setParameterValue uses to decide whether an edit has to be passed on.
template <typename T>
bool store(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}

// Staying below 32767 lets the seed travel as a float and come back exactly, which applyEdit
// depends on.
uint32_t clockSeed() { return static_cast<uint32_t>(std::time(nullptr) % 32767); }

}  // namespace

OrvMIDIArpeggiator::OrvMIDIArpeggiator(OrvEditBuffer* eb, ZV::AB::ITransportHost* host, ZV::AB::MasterClock* clock)
    : MIDIArpeggiator(host, clock),
      editBuffer(eb),
      masterClock(clock),
      ownTempo(clock == nullptr ? 1 : 0),
      savedPattern(std::make_unique<MIDIArpeggiator_Data>()) {}

OrvMIDIArpeggiator::~OrvMIDIArpeggiator() = default;

bool OrvMIDIArpeggiator::getParameterInfo(int32_t index, ParameterInfo& info) { return arpParameterInfo(index, info); }

float OrvMIDIArpeggiator::hostTempo() const {
    if (masterClock) return masterClock->currentTempo();
    ZV::AB::Transport* t = hostTransport();
    if (!t) return 120.0f;
    float tempo;
    // The generic form is used because the _n builtins take integers and pointers but not floats.
    // Relaxed order is enough for a single value read on its own.
    __atomic_load(&t->tempo, &tempo, __ATOMIC_RELAXED);
    return tempo;
}

// --- reading ---------------------------------------------------------------------------

float OrvMIDIArpeggiator::readParameter(const MIDIArpeggiator_Data& p, int32_t n) {
    switch (n) {
    case 0: return p.on;
    case 1: return float(p.numSteps);
    case 2: return float(p.noteLength);
    case 3: return float(p.tempo);
    // Parameters 4 and 5 are two switches on the one rhythm field, so they cannot both read as on.
    case 4: return p.rhythm == 1 ? 1.0f : 0.0f;
    case 5: return p.rhythm == 2 ? 1.0f : 0.0f;
    case 6: return p.playedVelocity ? 0.0f : 1.0f;
    case 7: return float(p.velocity);
    case 8: return float(p.accent);
    case 9: return p.down;
    case 10: return float(p.mode);
    case 11: return p.splitOn;
    case 12: return float(p.splitNote);
    case kSplitLearn: return getLearnSplitNote() ? 1.0f : 0.0f;
    case 14: return p.splitBass;
    case 15: return float(p.shuffle);
    case 16: return p.hold;
    case 21: return p.keySync;
    case kBpmSync: return ownTempo ? float(p.bpmSync) : 0.0f;
    // Shows the tempo in effect: the pattern's own only when it has one and does not follow the
    // host.
    case kBpm: return (ownTempo && !p.bpmSync) ? p.bpm : hostTempo();
    case 24: return p.oneShot;
    case kRestorePattern: return isSavedPatternValid() ? 1.0f : 0.0f;
    default: break;
    }
    if (n >= kFirstClear && n <= kLastAction) return 0.0f;
    // Numbers without a readable field fall back to their declared default.
    ParameterInfo info;
    getParameterInfo(n, info);
    return info.defaultValue;
}

float OrvMIDIArpeggiator::getParameter(int32_t index) {
    if (index < 0 || index >= kParameterCount) return 0.0f;
    // The audio thread reads its own playing copy directly and does not go through withShared.
    if (onAudioThread()) return readParameter(playing(), index);
    return withShared([&](MIDIArpeggiator_Data& p) { return readParameter(p, index); });
}

float OrvMIDIArpeggiator::reportedValue(const MIDIArpeggiator_Data& p, int32_t n) {
    // Most actions and the step kinds have no lasting value, so a listener is told the default.
    if ((n >= 17 && n <= 20) || n == kSavePattern || n >= kFirstStepKind) {
        ParameterInfo info;
        getParameterInfo(n, info);
        return info.defaultValue;
    }
    return readParameter(p, n);
}

// --- writing ---------------------------------------------------------------------------

bool OrvMIDIArpeggiator::writeParameter(MIDIArpeggiator_Data& p, int32_t n, float x, uint32_t seed) {
    // True means that the pattern counts as changed. Rotating, clearing and randomising report
    // true even if the contents happen to come out the same.
    switch (n) {
    case 0: return store<uint8_t>(p.on, isOn(x));
    case 1: return store(p.numSteps, unsignedLimit(integerPart(x), 1, MIDIArpeggiator_Data::kStepCount));
    case 2: return store(p.noteLength, unsignedLimit(integerPart(x), 0, 100));
    case 3: return store(p.tempo, std::clamp(integerPart(x), 0, 4));
    case 4: return store(p.rhythm, isOn(x) ? 1 : 0);
    // Switching 5 off stores 0 whatever the rhythm was, and so does switching 4 off.
    case 5: return store(p.rhythm, isOn(x) ? 2 : 0);
    case 6: return store<uint8_t>(p.playedVelocity, !isOn(x));
    case 7: return store(p.velocity, std::clamp(integerPart(x), 0, 127));
    case 8: return store(p.accent, std::clamp(integerPart(x), 0, 127));
    case 9: return store<uint8_t>(p.down, isOn(x));
    case 10: return store(p.mode, std::clamp(integerPart(x), 0, 8));
    case 11: return store<uint8_t>(p.splitOn, isOn(x));
    // Limits of 1 and 126 leave at least one key on both sides of the split.
    case 12: return store(p.splitNote, unsignedLimit(integerPart(x), 1, 126));
    case 14: return store<uint8_t>(p.splitBass, isOn(x));
    case 15: return store(p.shuffle, std::clamp(integerPart(x), -100, 100));
    case 16: return store<uint8_t>(p.hold, isOn(x));
    case kRotateRight: p.rotate(true); return true;
    case kRotateLeft: p.rotate(false); return true;
    case 21: return store<uint8_t>(p.keySync, isOn(x));
    case kBpmSync: return ownTempo ? store<uint8_t>(p.bpmSync, isOn(x)) : false;
    case kBpm:
        // A tempo that follows the host cannot be edited. Under a master clock the value is still
        // stored, and syncMasterClock then requests it.
        if (ownTempo && p.bpmSync) return false;
        return store(p.bpm, std::isnan(x) ? 120.0f : std::clamp(x, 10.0f, 500.0f));
    case 24: return store<uint8_t>(p.oneShot, isOn(x));
    default: break;
    }
    if (n >= kFirstClear && n < kFirstRandomize) {
        // Numbers 27 to 32 become fields 0 to 5; the randomising numbers 33 to 38 below map to the
        // same six.
        p.clearField(n - kFirstClear);
        return true;
    }
    if (n >= kFirstRandomize && n <= kLastAction) {
        p.randomizeField(n - kFirstRandomize, seed);
        return true;
    }
    return false;  // 19, 20 and the step kinds do nothing here
}

void OrvMIDIArpeggiator::applyEdit(MIDIArpeggiator_Data& p, int32_t code, float value) {
    // Negative codes belong to the base class; the others are parameter numbers, as
    // setParameterValue forwards them.
    if (code < 0) {
        MIDIArpeggiator::applyEdit(p, code, value);
        return;
    }
    // A randomising edit carries its seed, so both copies draw the same.
    const bool randomize = code >= kFirstRandomize && code <= kLastAction;
    writeParameter(p, code, value, randomize ? static_cast<uint32_t>(value) : 0);
}

// Takes a copy of the pattern, so the callers can run it after withShared has returned.
void OrvMIDIArpeggiator::afterEditorChange(const MIDIArpeggiator_Data& now) {
    engine->syncMasterClock(now);
    raiseChangeCount();
}

bool OrvMIDIArpeggiator::setParameterValue(int32_t n, float x, int32_t source) {
    if (n < 0 || n >= kParameterCount) return false;
    if (n == kSplitLearn) {
        // A flag of the front, not of the pattern; a change is handed on like
        // any other.
        const bool on = isOn(x);
        if (on == getLearnSplitNote()) return false;
        setLearnSplitNote(on);
        if (source == kSourceAudioThread) {
            engine->syncMasterClock();
            engine->applySettings();
        } else {
            afterEditorChange(withShared([](MIDIArpeggiator_Data& p) { return p; }));
        }
        return true;
    }
    if (n == kSavePattern || n == kRestorePattern) {
        // Editor only: these have no automation slot.
        if (source == kSourceAudioThread) return false;
        if (n == kSavePattern) {
            withShared([&](MIDIArpeggiator_Data& p) { *savedPattern = p; });
            savedPatternValid.store(true, std::memory_order_relaxed);
        } else if (isSavedPatternValid()) {
            // The pattern is replaced and copied in one withShared call, so what is passed on is
            // exactly what was restored.
            const MIDIArpeggiator_Data now = withShared([&](MIDIArpeggiator_Data& p) {
                p = *savedPattern;
                return p;
            });
            afterEditorChange(now);
        }
        // False even after a restore, so setParameter sends no notification for these two.
        return false;
    }
    const uint32_t seed = clockSeed();
    if (source == kSourceAudioThread) {
        MIDIArpeggiator_Data& p = playing();
        if (!writeParameter(p, n, x, seed)) return false;
        const bool randomize = n >= kFirstRandomize && n <= kLastAction;
        // A randomising edit forwards its seed in place of x, because x plays no part in the
        // result.
        forwardEdit(n, randomize ? float(seed) : x);
        engine->syncMasterClock();
        // The steps are rebuilt before the settings are applied, since applySettings compares the
        // new pattern length with the one the clock still uses.
        engine->setData(p);
        engine->applySettings();
        return true;
    }
    bool changed = false;
    const MIDIArpeggiator_Data now = withShared([&](MIDIArpeggiator_Data& p) {
        changed = writeParameter(p, n, x, seed);
        return p;
    });
    if (!changed) return false;
    afterEditorChange(now);
    return true;
}

bool OrvMIDIArpeggiator::setParameter(int32_t n, float x, int32_t source) {
    if (!setParameterValue(n, x, source)) return false;
    // Read back so that listeners get the stored value: 200 written to parameter 7 is reported as
    // 127.
    MIDIArpeggiator_Data now;
    getData(now);
    notifyParameterChanged(reportedValue(now, n), ParameterAddress{kGroupArpeggiator, n, 0, 0, -1});
    return true;
}

void OrvMIDIArpeggiator::notifyParameterChanged(float value, const ParameterAddress& address) {
    // The edit buffer may be null, in which case nobody is notified.
    if (editBuffer) editBuffer->notifyParameterChanged(value, address);
}

void OrvMIDIArpeggiator::callHostUpdate() {
    if (editBuffer) editBuffer->callHostUpdate();
}

// --- steps and whole patterns ------------------------------------------------------------

float OrvMIDIArpeggiator::getStepParameter(int32_t step, int32_t kind) {
    if (step < 0 || step >= MIDIArpeggiator_Data::kStepCount || kind < kFirstStepKind || kind > kFirstStepKind + 5) {
        ParameterInfo info;
        getParameterInfo(kind, info);
        return info.defaultValue;
    }
    return withShared([&](MIDIArpeggiator_Data& p) {
        const ZV::MIDIArpeggiator_Step& s = p.steps[step];
        switch (kind - kFirstStepKind) {
        case 0: return float(s.on);
        case 1: return float(s.tie);
        case 2: return float(s.accent);
        case 3: return float(s.note);
        case 4: return float(s.octave);
        default: return float(s.semitone);
        }
    });
}

bool OrvMIDIArpeggiator::setStepParameter(int32_t step, int32_t kind, float x) {
    if (step < 0 || step >= MIDIArpeggiator_Data::kStepCount) return false;
    bool changed = false;
    const MIDIArpeggiator_Data now = withShared([&](MIDIArpeggiator_Data& p) {
        ZV::MIDIArpeggiator_Step& s = p.steps[step];
        // Kinds 0 to 5 set a field of the step, while 6 and 7 shift the pattern itself and count
        // as a change without comparing. Any other kind leaves changed false and nothing is passed
        // on.
        switch (kind - kFirstStepKind) {
        case 0: changed = store<uint8_t>(s.on, isOn(x)); break;
        case 1: changed = store<uint8_t>(s.tie, isOn(x)); break;
        case 2: changed = store<uint8_t>(s.accent, isOn(x)); break;
        case 3: changed = store(s.note, std::clamp(integerPart(x), -2, 9)); break;
        case 4: changed = store<int8_t>(s.octave, std::clamp<int8_t>(static_cast<int8_t>(integerPart(x)), -2, 2)); break;
        case 5:
            changed = store<int8_t>(s.semitone, std::clamp<int8_t>(static_cast<int8_t>(integerPart(x)), -11, 11));
            break;
        case 6: p.insertStep(step); changed = true; break;
        case 7: p.deleteStep(step); changed = true; break;
        default: break;
        }
        return p;
    });
    if (changed) afterEditorChange(now);
    return changed;
}

void OrvMIDIArpeggiator::setPattern(const MIDIArpeggiator_Data& pattern, int32_t) {
    MIDIArpeggiator_Data limited = pattern;
    // Patterns handed in whole skip writeParameter and its limits, so they are limited here before
    // they are stored.
    limited.limitToRanges();
    const MIDIArpeggiator_Data now = withShared([&](MIDIArpeggiator_Data& p) {
        limited.reserved = p.reserved;  // not part of a pattern's contents
        p = limited;
        return p;
    });
    // Unlike single edits, a whole pattern is passed on without checking whether it differs from
    // the old one.
    afterEditorChange(now);
    callHostUpdate();
}

// Gives the stored value 0, 1 or 2, where getParameter splits it into two switches.
int32_t OrvMIDIArpeggiator::getRhythm() {
    return withShared([](MIDIArpeggiator_Data& p) { return p.rhythm; });
}
