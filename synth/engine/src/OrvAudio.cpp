// OrvAudio: construction, initialisation, sample rate, resets, the voice store
// and the tuning entries.

#include "OrvAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "OrvAudioInternal.h"
#include "OrvAudio_Morph.h"
#include "OrvAudio_VoiceValues.h"

using namespace OrvAudioDetail;

OrvAudio::OrvAudio(IOrvAudioOwner* ownerIn) : owner(ownerIn) {
    // Every member starts at zero through its initialiser; these are the
    // values of an empty program.
    unisonVoices = 1;
    voiceCount = 8;
    savedVoiceCount = 8;
    stretchFactor = 1.0f;
    sampleRate = 44100.0f;
    mixedParams.satGain = -15.0f;
    mixedParams.satLevel = -30.0f;
    mixedParams.satAsymmetry = 0.0f;
    mixedParams.noiseCutoff = -40.0f;
    loadEffectPresets();
    init();
    dirtyFlag = 1;
}

OrvAudio::~OrvAudio() { destroyEffects(); }

// Rebuilds the engine state with the host's processing suspended, so that no block renders from
// half-built tables or effects.
void OrvAudio::init() {
    IOrvAudioHost* host = owner ? owner->getAudioHost() : nullptr;
    if (host) host->suspendProcessing(true);

    destroyEffects();

    // Render state back to its start.
    std::fill(std::begin(outPeak), std::end(outPeak), 0.0f);
    std::fill(std::begin(inPeak), std::end(inPeak), 0.0f);
    std::fill(std::begin(inputGain), std::end(inputGain), 0.0f);
    inputEnvelope = 0.0f;
    noiseLow = noiseBand = 0.0f;
    std::memset(matrixCurrent, 0, sizeof matrixCurrent);
    std::memset(matrixSlope, 0, sizeof matrixSlope);
    std::memset(matrixTarget, 0, sizeof matrixTarget);
    matrixRampSteps = 0;
    levelRamp.clear();
    std::fill(std::begin(outGain), std::end(outGain), 0.0f);
    activeVoices = 0;
    ringPos = 0;
    voiceEnded = 0;
    controlCountdown = 0;
    meterResetRequest = 0;
    displayVoice = 0;
    lastNote = 0;
    anyTempoSync = 0;
    envFollowCoef = 0.0f;

    noiseRegister = 1;
    outPeak[0] = outPeak[1] = kPeakFloor;
    tempoFactor = tempoTimeScale = 1.0f;
    envFollowScale = 0.07168f;
    bendTarget = 0.0f;
    std::fill(std::begin(ctrlTarget), std::end(ctrlTarget), 0.0f);
    constructEffects();

    const float* drift = driftOffsets();
    for (int n = 0; n < kMaxVoices; ++n) {
        Voice& v = voices[n];
        v = Voice{};
        for (float& p : v.phase) p = 128.0f;  // wraps to 0 at the first sample
        v.gainL = v.gainR = v.gainTargetL = v.gainTargetR = 1.0f;
        for (const float*& t : v.table) t = waveTables;
        v.driftOffset = drift[n];
    }

    std::memset(inputRing, 0, sizeof inputRing);
    buildPitchTable();
    std::memset(spectrumWork, 0, sizeof spectrumWork);
    rebuildWaveTables(mixedParams.digitalQuality);

    // Phase wraps at 128, so this factor turns hertz into phase units per sample: at a rate of
    // 44100, a 440 Hz tone gets 440 x 128 / 44100, about 1.277.
    std::fill(std::begin(phaseScale), std::end(phaseScale), 128.0f / sampleRate);
    // The control rate is 0 until the instrument sets the sample rate.
    envFollowCoef = controlRate > 0.0f ? 125.66f / controlRate : 0.0f;
    prepareEffects();

    if (host) host->suspendProcessing(false);
}

void OrvAudio::setSampleRate(float rate) {
    sampleRate = rate;
    std::fill(std::begin(phaseScale), std::end(phaseScale), 128.0f / rate);
    // One control step spans 44 samples, so 44100 Hz gives about 1002.27 steps per second.
    controlRate = static_cast<float>(static_cast<double>(rate) * (1.0 / 44.0));
    envFollowCoef = controlRate > 0.0f ? 125.66f / controlRate : 0.0f;
    prepareEffects();
    dirtyFlag = 1;
}

// --- resets -----------------------------------------------------------------

bool OrvAudio::onRenderThread() const {
    return renderThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

// Runs at once on the render thread. From another thread it sets a request bit for
// runPendingRequests() instead, so it does not change voices in the middle of a render; repeated
// calls before that merge into one reset.
void OrvAudio::reset() {
    if (onRenderThread()) runReset();
    else pendingRequests.fetch_or(kRequestReset, std::memory_order_acq_rel);
}

void OrvAudio::resetVoicesAndEffects() {
    if (onRenderThread()) runResetVoicesAndEffects();
    else pendingRequests.fetch_or(kRequestResetVoicesAndEffects, std::memory_order_acq_rel);
}

void OrvAudio::runPendingRequests() {
    // Taking and clearing the bits in one atomic step leaves a request that arrives during the
    // work for the next call.
    uint32_t r = pendingRequests.exchange(0, std::memory_order_acq_rel);
    if (r & kRequestReset) runReset();
    if (r & kRequestResetVoicesAndEffects) runResetVoicesAndEffects();
    if (r & kRequestReleaseSoundingNotes) runReleaseSoundingNotes();
}

void OrvAudio::runReleaseSoundingNotes() {
    IOrvAudioMidi* midi = owner ? owner->getMidi() : nullptr;
    if (!midi) return;
    // The notes were started before unison mono came on (a posted release
    // runs after the switch): they end as polyphonic notes, each released,
    // none handed on to another held key.
    releasingUnderPolyRule.store(true, std::memory_order_relaxed);
    midi->releaseSoundingNotes();
    releasingUnderPolyRule.store(false, std::memory_order_relaxed);
}

void OrvAudio::runReset() {
    IOrvAudioMidi* midi = owner ? owner->getMidi() : nullptr;
    if (midi) midi->resetVoiceSlots();
    // With inputMonoActive set, voice 0 stays in the active range without a note; otherwise no
    // voice is left to render.
    activeVoices = inputMonoActive ? 1 : 0;
    outPeak[0] = outPeak[1] = kPeakFloor;
    inputEnvelope = kPeakFloor;
    resetEffects(false);
}

// Negative counts are ignored, 0 becomes 1, and an unchanged count returns without a reset.
// savedVoiceCount keeps the last count above 1: going from 8 to 1 leaves it at 8.
void OrvAudio::setVoiceCount(int32_t n) {
    if (n < 0) return;
    n = std::clamp(n, 1, kMaxVoices);
    if (n == voiceCount) return;
    voiceCount = n;
    if (n > 1) savedVoiceCount = n;
    reset();
}

// More than a getter: in mode 3 it also clears bendEnabled of the given voice. An index out of
// range leaves the voices untouched.
int32_t OrvAudio::getPitchBendMode(int32_t voice) {
    if (pitchBendMode == 3 && voice >= 0 && voice < kMaxVoices) voices[voice].bendEnabled = 0;
    return pitchBendMode;
}

// runResetVoicesAndEffects() multiplies this by the envelope level and adds 1, so level 0 gives a
// factor of 1 and level 1 the full table value. An amount of 0 looks up position 1200.
float OrvAudio::filterEnvRange() const {
    return lookupTrunc(1200.0 + 9.965784 * mixedParams.filterEnvAmount) - 1.0f;
}

void OrvAudio::runResetVoicesAndEffects() {
    // The lanes hold voice state of their own, so they are released before voices[] is rewritten.
    releaseVoiceLanes();
    const float f = filterEnvRange();
    for (int32_t n = 0; n < activeVoices; ++n) {
        Voice& v = voices[n];
        // A held key rests at the envelope's loop start, a released one at its last point.
        auto restPoint = [&](int k) {
            return clampPoint(v.keyDown ? envLoopStart[k] : envLastPoint[k]);
        };
        for (int k = 0; k < 7; ++k) {
            int32_t p = restPoint(k);
            v.envLevel[k] = easyEnvelopeLevel(k, p);
            // Factor 1 and addend 0 hold the level, and one step is the shortest segment, so the
            // envelope can move on to point p + 1 at the next control step.
            v.envMul[k] = 1.0f;
            v.envAdd[k] = 0.0f;
            v.envPoint[k] = p + 1;
            v.envSteps[k] = 1;
        }
        int32_t p = restPoint(7);
        v.envLevel[7] = f * easyEnvelopeLevel(7, p) + 1.0f;
        v.envMul[7] = 1.0f;
        v.envAdd[7] = 0.0f;
        v.envPoint[7] = p + 1;
        v.envSteps[7] = 1;
        // The kernel uses amp[7] as the filter's cutoff factor and adds ampStep[7] per sample, so
        // with a zero step the cutoff jumps to the rest value and holds there.
        v.amp[7] = v.velocityAmp[7] * v.envLevel[7];
        v.ampStep[7] = 0.0f;

        p = restPoint(kPitchEnvelope);
        v.pitchEnvLevel = envLevel[p][kPitchEnvelope];
        v.pitchEnvMul = 1.0f;
        v.pitchEnvAdd = 0.0f;
        v.envPoint[kPitchEnvelope] = p + 1;
        v.pitchEnvSteps = 1;
    }
    resetEffects(true);
}

// --- tuning -----------------------------------------------------------------

int32_t OrvAudio::unisonWidth() const {
    return static_cast<int32_t>(std::min(static_cast<float>(unisonVoices), static_cast<float>(voiceCount)));
}

float OrvAudio::voicePitch(const Voice& v) const {
    const float spread = OrvControl::unisonSpread(unisonWidth(), std::max(v.unisonIndex, 0));
    return OrvControl::voiceTargetPitch(keyTuning[clampKey(v.note)], transpose, masterTune, spread, unisonDetune,
                                        v.driftOffset, mixedParams.analogQuality);
}

void OrvAudio::refreshVoicePitches() {
    for (int32_t n = 0; n < voiceCount && n < kMaxVoices; ++n) voices[n].targetPitch = voicePitch(voices[n]);
}

// Keys outside 0 to 127 are ignored. A voice keeps its targetPitch until voicePitch() is evaluated
// for it again.
void OrvAudio::setSingleNoteTuning(int32_t key, float pitch) {
    if (key < 0 || key > 127) return;
    tuningFrozen = 1;
    keyTuning[key] = pitch;
}

// --- voice store --------------------------------------------------------------

void OrvAudio::exchangeVoices(int32_t a, int32_t b) {
    releaseVoiceLanes();  // the lanes must not keep the old order
    std::swap(voices[a], voices[b]);
    if (displayVoice == a) displayVoice = b;
    else if (displayVoice == b) displayVoice = a;
    IOrvAudioMidi* midi = owner ? owner->getMidi() : nullptr;
    if (midi) midi->swapVoiceSlots(a, b);
}

// Keeps the active voices packed in slots 0 to activeVoices - 1 by moving the last one into the
// gap: with 5 active, freeing slot 1 brings voice 4 there and leaves 4 active. An index held by
// the caller may then name another voice, so a loop that frees voices must look at the same slot
// again.
void OrvAudio::freeVoice(int32_t v) {
    if (v < 0 || v >= activeVoices) return;
    voices[v].ended = 0;
    int32_t last = activeVoices - 1;
    if (v != last) exchangeVoices(v, last);
    activeVoices = last;
    if (activeVoices == 0) {
        // A stale aftertouch must not reach the next note.
        IOrvAudioEditBuffer* eb = owner ? owner->getEditBuffer() : nullptr;
        if (eb) eb->setRealtimeController(1, 0);
    }
}

// --- lookups and tables -------------------------------------------------------------

float OrvAudio::lookupClamped(float x) const {
    // The negated test also turns NaN into 0.
    if (!(x > 0.0f)) x = 0.0f;
    if (x > 2400.0f) x = 2400.0f;
    // At x = 2400 this reads row 2400 with a fraction of 0, so the table needs 2401 rows.
    int32_t i = static_cast<int32_t>(x);
    return pitchTable[i][0] + (x - static_cast<float>(i)) * pitchTable[i][1];
}

const float* OrvAudio::waveTable(int32_t t) const {
    return waveTables + std::clamp(t, 0, kWaveTableCount - 1) * kWaveTableFloats;
}

void OrvAudio::rebuildWaveTables(float digitalQuality) {
    OrvControl::rebuildWaveTables(waveSourceTables(), waveTables, digitalQuality);
}
