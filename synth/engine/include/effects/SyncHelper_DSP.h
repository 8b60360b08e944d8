#pragma once
// The modulation oscillator of Phaser, Flanger and Tremolo.
//
// A phase accumulator running through [-1, 1) (one cycle is 2 units). It runs
// freely at a rate in hertz, or, with the effect's tempo sync on, at a musical
// division of the host tempo: the free rate snapped to the nearest power of
// two (or 4/3 or 3/4 of it, for dotted and triplet values) and read as cycles
// per two beats. The engine's block-start tempo step pulls a synchronised
// oscillator into phase with the song position, either at once or, for the
// Phaser, by a short glide so that its sweep never jumps.

#include <atomic>
#include <cstdint>
#include <string>

#include "effects/EffectCommon.h"

namespace ZV::DSP {

// Listener of host time information. The engine does not register its
// oscillators with the host; its tempo step calls them directly.
class TimeInfoListener {
public:
    virtual ~TimeInfoListener() = default;
    virtual int kind() const { return 0; }
    virtual void tempoChanged(double /*bpm*/) {}
    virtual int positionChanged(double /*beats*/, bool /*playing*/) { return 0; }
    virtual void idle() {}
};

class SyncHelperBase {
public:
    // Phase glide of a lock-slewing oscillator, in phase units per sample.
    static constexpr float kCorrectionStep = 0.0002f;
    static constexpr float kMinRateHz = 1e-6f;

    // Stores fs and 1/fs when fs differs from the rate they were made for.
    void setSampleRate(float fs);

    // Free rate in hertz and the effect's tempo-sync switch.
    void setRate(const OrvExpTable& exp, float rateHz, bool sync);

    // Advances by n samples and returns the new phase in [-1, 1).
    float advance(int n);

    // Block-start work: align the phase with the song position (beats) when
    // synchronised and playing, then follow the tempo.
    void blockStart(double tempoBpm, bool playing, double positionBeats);
    // The two halves of the block-start work.
    void alignToPosition(double positionBeats);
    void followTempo(double tempoBpm);

    // The LFO frequency in hertz as it runs now.
    float runningHz() const { return 0.5f * increment * sampleRate; }

    float sampleRate = 0.0f;
    float invSampleRate = 0.0f;
    // Read by the rate texts on the editor's thread.
    OrvRelaxed<float> rateNote{0.0f};
    float beatsPerSecond = 0.0f;
    OrvRelaxed<uint8_t> synced{0};
    float halfSyncRate = 0.0f;
    float increment = 0.0f;
    float phase = 0.0f;
    uint8_t lockSlews = 0;
    uint8_t correcting = 0;
    float correctionLeft = 0.0f;
    float correctionStep = 0.0f;
    int32_t correctionCount = 0;

private:
    void computeRate(const OrvExpTable& exp, float rateHz);
};

class SyncHelper : public TimeInfoListener, public SyncHelperBase {
public:
    int kind() const override { return 3; }
    void tempoChanged(double bpm) override;
    int positionChanged(double beats, bool playing) override;
};

// Nearest power-of-two note to a rate note (12 * log2(hz / 8.1758)), and the
// rate's distance from it in semitones.
struct SnappedNote {
    float note;
    float offset;
};
SnappedNote snapRateNote(float rateNote);

} // namespace ZV::DSP

// Display text of an effect LFO's rate: "%3.2f Hz" when free, else the
// musical division ("1/8", "1/16." dotted, "1/4T" triplet, "2/1").
std::u16string formatTempoValue(const ZV::DSP::SyncHelperBase& lfo, const OrvExpTable& exp, float note);
std::string formatTempoValueNarrow(const ZV::DSP::SyncHelperBase& lfo, const OrvExpTable& exp, float note);

// Lamp of an LFO-driven effect: blinks with slow LFOs, settles towards 0.65
// for fast ones.
float lfoLampValue(const ZV::DSP::SyncHelperBase& lfo, bool lit);
