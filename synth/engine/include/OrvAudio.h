#pragma once
// OrvAudio: the sound engine, one object per instrument.
//
// What exists
//   The engine is one flat, 16-byte-aligned object. It holds the engine-side
//   copy of the program's parameters (the parameter mirror, written by the
//   parameter updaters), the control values derived from it by the control
//   update, the render state, the effect state, 64 voice records, the
//   exponential lookup `pitchTable`, the 32 waveform tables `waveTables` and a
//   ring of audio input. Everything is a plain member so that the per-sample
//   loop reads it without indirection; the members' names are the engine's
//   vocabulary and the other parts of the engine use them as they stand.
//
// How a note becomes sound
//   render() runs once per audio block on the audio thread. At the block
//   start it runs the control update (updateControl) when a parameter
//   changed. Then, sample by sample: events of the block are delivered at
//   their positions (MIDI to the MIDI part, which starts and releases voices
//   through startVoice / releaseVoice; automation to the owner); every 44
//   samples, counted from the engine's start and not from the block, the
//   control-rate step advances envelopes and LFOs of every active voice and
//   sets per-sample increments that reach their targets exactly at the next
//   step; each voice's six oscillators A to F, saturator X and two-channel
//   filter Z (Z1 left, Z2 right) and the audio input In are mixed through the
//   FM matrix; the voices' sum passes the effect chain and is mixed with the
//   dry sum into the output. At the block end voices whose envelopes have
//   ended are freed.
//
// The FM matrix
//   `matrixCurrent` has ten source rows (A to F, X, Z1, Z2, In) of twelve
//   destination columns (phase modulation of A to F, inputs of Z1 and Z2,
//   output left and right, modulation of the input delay, input of X). Each
//   voice keeps the twelve sums of the previous sample in `modIn`; every
//   source reads its modulation from there, so every route, feedback
//   included, is exactly one sample late and the operator order never
//   matters.
//
// The voice loop
//   The per-sample synthesis runs on eight voices at once, one voice per
//   vector lane (OrvAudioVoiceLanes.h): the matrix is the same for every
//   voice, so each cell is one coefficient times a vector of eight voices'
//   sources. During a render the lanes hold the active voices' per-sample
//   state; before events, the control-rate step, voice starts and the block
//   end the state goes back into the voice records, which hold it at every
//   other time. A scalar form of the same arithmetic (synthesizeVoiceScalar)
//   is the reference the lane kernel agrees with bit for bit.
//
// The voice store
//   Records 0 to activeVoices-1 sound; records from activeVoices up are free.
//   Starting a voice moves its record to the end of the active region, and
//   freeing one moves the last active record into its place; each move is
//   mirrored in the MIDI part's slot table (IOrvAudioMidi::swapVoiceSlots).
//
// Parameters
//   The edit buffer drives the engine through IOrvAudio (synth/program): one
//   updater per parameter group converts a stored program value into the
//   engine's units and raises dirtyFlag; the control update derives the
//   control values from them at the next block start. The FM-matrix updater
//   and the output level keep each operator's level equal to its strongest
//   send by writing back through the edit buffer (IOrvAudioEditBuffer).
//
// The lookup T
//   pitchTable holds value[i] = 2^(i/60 - 20) for i = 0 to 2400 with the slope
//   to the next entry: T(x) = value[i] + (x - i) x slope[i]. One step is 1/60
//   octave. T(1200 + 9.965784 d) is the gain of d dB, T(5 n + 1381.8816) the
//   frequency in Hz of MIDI note n.
//
// Threads
//   render and all it calls run on the audio thread and take no lock,
//   allocate nothing and make no system call. Parameter updaters write plain
//   members from the GUI thread and raise `dirtyFlag`; the render picks their
//   changes up at the next block start or after the next event. reset,
//   setVoiceCount and resetVoicesAndEffects, when called from a thread other
//   than the one rendering, are not run there: they are posted and the audio
//   thread runs them at its next block start, so they never race a render.
//   init alone is run with the host's processing suspended.
//
// Floating point
//   During the render the processor flushes results and inputs below the
//   normal range to zero (the feedback paths would otherwise slow down on
//   tiny numbers); the caller's mode is restored afterwards. Conversions that
//   the engine calls floor are computed as floors explicitly.

#include <atomic>
#include <cstdint>
#include <thread>

#include "OrvAudioParams.h"
#include "OrvEditBufferServices.h"
#include "OrvAudioServices.h"
#include "OrvAudioVoice.h"
#include "OrvAudioVoiceLanes.h"
#include "OrvAudio_Lookup.h"
#include "SIMDAligned.h"
#include "effects/EffectRamp.h"
#include "effects/OrvEffectChain.h"
#include "effects/OrvTempoFollower.h"

// One preset of the easy effect type: twelve values of the Delay.
struct OrvEasyEffectPreset {
    char name[32];
    float amounts[8];     // time, feedback, diffusion, mod rate, mod depth, dry/wet, low cut, high cut
    int8_t switches[4];   // on/off, tempo sync, sync delays, invert
};

class OrvAudio : public ZV::DSP::SIMDAligned, public IOrvAudio {
public:
    using Voice = OrvAudioVoice;
    using ParamBlock = OrvAudioParamBlock;

    static constexpr int kMaxVoices = 64;
    static constexpr int kControlPeriod = 44;      // samples per control-rate step
    static constexpr int kPitchTableSize = 2401;
    static constexpr int kWaveTableCount = 32;
    static constexpr int kWavePoints = 128;        // points per cycle
    static constexpr int kWaveTableFloats = 256;   // (value, slope) pairs
    static constexpr int kInputRingFrames = 2048;
    static constexpr int kEnvPoints = 32;
    static constexpr int kEnvelopes = 9;           // A to F, X, Z, pitch
    static constexpr int kPitchEnvelope = 8;
    static constexpr int kMorphEntries = 135;
    static constexpr int kEasyEditValues = 22;
    static constexpr int kEffectPresets = 14;
    // The analysis work buffer holds 2048 complex values (real, imaginary).
    static constexpr int kSpectrumMaxSize = 2048;
    static constexpr int kSpectrumFloats = 2 * kSpectrumMaxSize;
    static constexpr int kLfoWaves = 33;           // 0..31 tables, 32 sample and hold
    static constexpr float kPitchOffsetBase = 276.376316f;  // 5 x this = 1381.8816

    // Source rows and destination columns of matrixCurrent / matrixTarget.
    static constexpr int RowA = 0, RowX = 6, RowZ1 = 7, RowZ2 = 8, RowIn = 9, kMatrixRows = 10;
    static constexpr int ColZ1 = 6, ColZ2 = 7, ColOutL = 8, ColOutR = 9, ColInDelay = 10, ColX = 11;
    static constexpr int kMatrixColumns = 12;

    explicit OrvAudio(IOrvAudioOwner* owner);
    ~OrvAudio() override;
    OrvAudio(const OrvAudio&) = delete;
    OrvAudio& operator=(const OrvAudio&) = delete;

    // --- object and data model
    void init();
    void setSampleRate(float rate);
    void reset();
    void resetVoicesAndEffects() override;
    void setVoiceCount(int32_t n);
    int32_t getVoiceCount() const { return voiceCount; }
    int32_t getUnisonVoiceCount() const { return unisonVoices; }
    int32_t isUnisonMono() const { return releasingUnderPolyRule.load(std::memory_order_relaxed) ? 0 : unisonMono; }
    int32_t isUnisonDynamic() const { return unisonDynamic; }
    int32_t getMicrotuneRoot() const override { return microtuneRoot; }
    int32_t getPitchBendMode(int32_t voice);
    void refreshVoicePitches();
    void setSingleNoteTuning(int32_t key, float pitch);
    void freeVoice(int32_t voice);

    // --- block render
    // inL / inR may be null (silence); both null means the block has no input.
    void render(const float* inL, const float* inR, float* outL, float* outR, int32_t frames);

    // --- control-rate step and envelopes
    void applyControllers();
    void startEnvelopeSegment(int32_t voice, int32_t k);

    // --- voices
    void startVoice(int32_t voice, int32_t note, int32_t velocity, int32_t unisonIndex, int32_t retrigger);
    void releaseVoice(int32_t voice);

    // --- control update (run by the render while dirtyFlag is set)
    void updateControl();
    void updateMorph();
    void splitBaseRatio(int32_t corner);
    float harmonicRatio(int32_t corner, int32_t op, float& integerPart, float& fractionPart) const;
    void rebuildWaveTables(float digitalQuality);

    // --- easy-edit scaling
    float fmAmount(float x) const;
    float outAmount(float x) const;
    float offsetWithDetune(int32_t block, int32_t op) const;
    float panPosition(float x, int32_t row) const;
    float easyLfoRate(float rate) const;
    float lfoModAmount(float x, int32_t target, int32_t withOffset) const;
    float velocitySensitivity(int32_t op, int32_t& negative) const;
    float easyEnvelopeLevel(int32_t envelope, int32_t point) const;
    float easyEnvelopeTime(int32_t envelope, int32_t point) const;
    OrvEasyEffectPreset* getEasyEffectPresets() { return effectPresets; }

    // --- parameter updaters (OrvAudio_Updaters*.cpp). They convert one
    // program value into the parameter mirror and raise dirtyFlag; values
    // that become table indices or counters are limited to their tables.
    void updateGlobalParameter(int32_t corner, int32_t index, float value) override;
    void updateMicrotuning(int32_t note, float cents) override;
    void rebuildKeyTuning();
    void rebuildMorphRandom(int32_t seed);
    void updateOperatorParameter(int32_t corner, int32_t row, int32_t target, float value) override;
    void updateEnvelopePoint(int32_t kind, int32_t envelope, int32_t point, float value) override;
    void updateKeyScalingPoint(int32_t kind, int32_t op, int32_t point, float value) override;
    void updateFMMatrix(int32_t corner, int32_t row, int32_t column, float value) override;
    void updateEasyEdit(int32_t index, float value) override;
    void setRealtimeController(int32_t index, float value) override;
    // The Delay's twelve program values as last stored.
    OrvDelaySettings& getDelaySettings() override { return delaySettings; }

    // --- easy-edit baking (GUI thread)
    void applyEasyEditToProgram();

    // --- plots and meters (GUI thread)
    float keyScaleGain(int32_t op, float keyPosition) const;
    void getSaturationCurve(int32_t* out, int32_t count, int32_t height) override;
    void getFilterResponse(int32_t* out, int32_t count, int32_t height) override;
    void getWaveformCurve(int32_t* out, int32_t wave, int32_t count, int32_t height, int32_t source,
                          uint8_t flip) override;
    void getPeakEQCurve(int32_t* out, int32_t width, int32_t height) override {
        effects.getPeakEQCurve(out, width, height);
    }
    void getShelfEQCurve(int32_t* out, int32_t width, int32_t height) override {
        effects.getShelfEQCurve(out, width, height);
    }
    // The morphed sound read back in program values (OrvAudio_MorphReadBack.cpp).
    float getGlobalValueForMorph(int32_t index) const override;
    float getOperatorValueForMorph(int32_t row, int32_t position) const override;
    float getFMValueForMorph(int32_t source, int32_t destination) const override;
    const float* getMorphRandomPathX() const override { return morphRandomOffsetX; }
    const float* getMorphRandomPathY() const override { return morphRandomOffsetY; }
    void getPhaserRateText(std::string& out) override { out = effects.getPhaserRateText(); }
    void getFlangerRateText(std::string& out) override { out = effects.getFlangerRateText(); }
    void getTremoloRateText(std::string& out) override { out = effects.getTremoloRateText(); }
    float getInputMeter() const;
    void getOutputPeaks(float& left, float& right) const;
    void getOperatorLevel(int32_t op, float& out) const;
    void getMeterLevels(float& left, float& right);

    // --- spectrum and waveform of the current sound (GUI thread)
    void analyseSpectrumAndWave(int32_t* spectrum, int32_t bars, int32_t spectrumHeight, int32_t* wave,
                                int32_t points, int32_t waveHeight, int32_t periods, int32_t samples) override;

    // --- host tempo follower (block start, when anyTempoSync is set)
    void tempoStep();

    // --- effect chain
    void updateEffects();
    void resetEffects(bool onlyNewlyRequested);
    void prepareEffects();
    void constructEffects();
    void destroyEffects();
    // Control tick of the effects' ramps, in chain order (after levelRamp's).
    void tickEffects();
    // One stereo sample through the chain, in place.
    void processEffects(float& left, float& right) {
        const OrvFrame4 out = effects.process(left, right);
        left = out.left();
        right = out.right();
    }

    // --- lookups
    // T(x) as the control-rate code uses it: x clamped to 0..2400, i = floor.
    float lookupClamped(float x) const;
    // T(x) outside the per-sample work: 0 below 0, the last entry from 2400.
    float lookupTrunc(double x) const { return expTable()(x); }
    OrvControl::ExpLookup expTable() const { return OrvControl::ExpLookup{&pitchTable[0][0]}; }
    const float* waveTable(int32_t t) const;
    // The constant source of the waveform tables (32 x 128 (value, slope)).
    static const float* waveSourceTables();
    static const float* driftOffsets();  // 64 fixed values, one per record

    // ======================================================================
    // Members. Plain data, written by the updaters and read by the render.
    // ======================================================================

    // --- identity and rates
    IOrvAudioOwner* owner = nullptr;
    std::atomic<int32_t> dirtyFlag{0};
    float sampleRate = 44100.0f;
    float controlRate = 0.0f;   // sampleRate / 44

    // --- global settings cached from the program
    int32_t voiceCount = 8;
    int32_t savedVoiceCount = 8;
    int32_t inputMonoActive = 0;
    int32_t unisonVoices = 1;
    float unisonDetune = 0.0f;
    float unisonPan = 0.0f;
    int32_t unisonDynamic = 0;
    int32_t unisonMono = 0;
    int32_t opKeySync[6] = {};
    float opWaveSign[6] = {};
    int32_t opPitchEnvOn[6] = {};
    float portamentoCoef = 0.0f;
    int32_t portamentoOn = 0;
    int32_t portamentoAuto = 0;
    float transpose = 0.0f;
    int32_t pitchBendMode = 0;   // 0 all, 1 lowest, 2 highest, 3 held keys, 4 last note
    float masterTune = 0.0f;
    float masterVolume = 0.0f;
    float inputVolume = 0.0f;

    // --- morph and program blocks
    std::atomic<int32_t> morphDirty{0};
    float morphX = 0.0f, morphY = 0.0f;
    float morphRandomX = 0.0f, morphRandomY = 0.0f;
    int32_t morphRandomSeed = 0;
    float morphRandomOffsetX[kMorphEntries] = {};
    float morphRandomOffsetY[kMorphEntries] = {};
    ParamBlock cornerParams[4] = {};
    ParamBlock mixedParams = {};

    // --- envelopes, key scaling, LFOs and modulation ([point][envelope])
    float envTime[kEnvPoints][kEnvelopes] = {};    // seconds, segment ending at the point
    float envLevel[kEnvPoints][kEnvelopes] = {};
    float envCurve[kEnvPoints][kEnvelopes] = {};
    int32_t envSustainPoint[kEnvelopes] = {};
    int32_t envLoopStart[kEnvelopes] = {};
    int32_t envLastPoint[kEnvelopes] = {};
    float envKeyScaling[kEnvelopes] = {};
    float envVelScaling[kEnvelopes] = {};
    int32_t envTempoSync[kEnvelopes] = {};
    int32_t envLoopOn[kEnvelopes] = {};
    int32_t envReleaseOn[kEnvelopes] = {};
    float pitchEnvAmount = 0.0f;
    float keyScaleKey[kEnvPoints][8] = {};
    float keyScaleLevel[kEnvPoints][8] = {};
    float keyScaleCurve[kEnvPoints][8] = {};
    float velSens[8] = {};
    float pitchVelSens = 0.0f;
    int32_t saturatorBypass = 0;
    int32_t filterBypass = 0;
    int32_t lfoWave[2] = {};
    float lfoSign[2] = {};
    float lfoRate[2] = {};          // key number whose frequency the LFO runs at
    float lfoDelay[2] = {};         // seconds
    float lfoFade[2] = {};          // seconds
    float lfoKeyScaling[2] = {};
    float lfoVelScaling[2] = {};
    int32_t lfoKeySync[2] = {};
    int32_t lfoTempoSync[2] = {};
    int32_t lfoOn[2] = {};
    // Rows: 0 bend up, 1 bend down, 2-6 aftertouch, wheel, breath, ctrl 1, 2,
    // 7 input envelope, 8 LFO 1, 9-13 LFO 1 x controllers, 14 LFO 2, 15-19
    // LFO 2 x controllers. Columns: A to F, X, Z, pitch.
    float modRow[20][9] = {};
    float easyEdit[kEasyEditValues] = {};
    float firstPanSide[9] = {};
    int32_t envPeakPoint[8] = {};

    // --- tuning
    float keyTuning[128] = {};
    float microtuning[12] = {};
    int32_t microtuneRoot = 0;
    int32_t tuningFrozen = 0;
    float stretchFactor = 1.0f;

    // --- real-time controllers
    float bendTarget = 0.0f;
    int32_t bendSignChanged = 0;
    float ctrlTarget[5] = {};
    // 0 bend, 1 aftertouch, 2 wheel, 3 breath, 4 ctrl 1, 5 ctrl 2, 6-7 spare
    alignas(16) float ctrlValue[8] = {};
    alignas(16) float ctrlStep[8] = {};
    int32_t ctrlRampSteps = 0;

    // --- render state
    alignas(16) float outPeak[4] = {};    // squared output peak, L R (L R)
    alignas(16) float inPeak[4] = {};     // absolute input peak since the last step
    alignas(16) float inputGain[4] = {};
    float inputEnvelope = 0.0f;
    uint32_t noiseRegister = 1;
    float noiseLow = 0.0f, noiseBand = 0.0f;
    alignas(16) float matrixCurrent[kMatrixRows][kMatrixColumns] = {};
    alignas(16) float matrixSlope[kMatrixRows][kMatrixColumns] = {};
    alignas(16) float matrixTarget[kMatrixRows][kMatrixColumns] = {};
    int32_t matrixRampSteps = 0;
    EffectRamp levelRamp;               // lanes: 0 input gain, 1 dry, 2 wet
    alignas(16) float outGain[4] = {};  // (wet, wet, dry, dry)
    int32_t activeVoices = 0;
    int32_t ringPos = 0;
    uint8_t voiceEnded = 0;
    int32_t controlCountdown = 0;
    std::atomic<int32_t> meterResetRequest{0};
    int32_t displayVoice = 0;
    int32_t lastNote = 0;
    float tempoFactor = 1.0f;
    float tempoTimeScale = 1.0f;
    int32_t anyTempoSync = 0;
    alignas(16) float phaseScale[4] = {};
    float envFollowCoef = 0.0f;
    float envFollowScale = 0.07168f;

    // --- control values (from the control update)
    int32_t inputActive = 0;
    int32_t saturatorActive = 0;
    int32_t filterActive = 0;
    int32_t carrierMask = 0;          // bits 0-5 A to F, 6 X, 8 Z reach the output
    float inputBaseDelay = 0.0f;      // samples
    float opInputEnvAmount[8] = {};
    float inputEnvPitch = 0.0f;
    const float* lfoWaveTable[2] = {};
    int32_t lfoSampleHold[2] = {};    // all ones or 0
    float lfoSignCtl[2] = {};
    float opRatioCtl[6] = {};
    float opOffsetCtl[6] = {};
    int32_t opWaveOffset[6] = {};     // first float of the waveform in waveTables
    float opWaveGainComp[6] = {};
    int32_t opPitchEnvMask[6] = {};   // all ones or 0
    float opLevelIndex[8] = {};
    float opLfo1Amount[8] = {};
    float opLfo2Amount[8] = {};
    float lfo1PitchDepth = 0.0f;
    float lfo2PitchDepth = 0.0f;
    float portamentoCoefCtl = 0.0f;
    float noiseCoef = 0.0f, noiseDamping = 0.0f, noiseGain = 0.0f;
    float satUpper = 0.0f, satLower = 0.0f, satLinear = 0.0f, satQuad = 0.0f, satQuadNeg = 0.0f;
    // Filter lanes: (Z1 Filter 2, Z1 Filter 1, Z2 Filter 2, Z2 Filter 1).
    alignas(16) float zInGain[4] = {};
    alignas(16) float zDamping[4] = {};
    alignas(16) float zCutoffScale[4] = {};
    alignas(16) float zCutoffMax[4] = {};
    alignas(16) float zLowMix[4] = {};
    alignas(16) float zBandMix[4] = {};
    alignas(16) float zHighMix[4] = {};
    alignas(16) float zFeedback[4] = {};
    alignas(16) float zOutGain[4] = {};

    // --- effect state: the chain of twelve effects with its masks
    // (effects.effectsRequested, effects.effectsDirty, effects.effectFlags),
    // ramps and lamps, and the host tempo as the musical-time parts use it.
    OrvEffectChain effects;
    OrvTempoFollower tempo;

    // --- large members
    Voice voices[kMaxVoices] = {};
    // The active voices' per-sample state while the voice loop runs (see
    // OrvAudioVoiceLanes.h); outside a render the records above hold it.
    OrvAudioVoiceLanes voiceLanes = {};
    // The render runs the scalar reference of the voice loop instead: the
    // yardstick that tests hold the lane kernel and its hand-over to.
    bool scalarVoiceLoop = false;
    alignas(16) float pitchTable[kPitchTableSize][2] = {};        // (value, slope)
    OrvEasyEffectPreset effectPresets[kEffectPresets] = {};
    // Spectrum analysis: the work buffer and the transform tables, built
    // for the largest transform asked so far (spectrumTableSize points).
    alignas(16) float spectrumWork[kSpectrumFloats] = {};
    alignas(16) float spectrumTwiddle[kSpectrumMaxSize] = {};   // (cos, sin) for N/2 angles
    int16_t spectrumBitReverse[kSpectrumMaxSize] = {};
    int32_t spectrumTableSize = 0;

    // --- values kept for the updaters
    OrvDelaySettings delaySettings;
    // Preset 0 ("Original") holds the user's Delay from before the first
    // preset was chosen; a direct Delay edit or a new program releases it.
    int32_t delayPresetCaptured = 0;
    int32_t applyingDelayPreset = 0;
    alignas(16) float waveTables[kWaveTableCount * kWaveTableFloats] = {};
    alignas(16) float inputRing[kInputRingFrames][2] = {};        // (left, right)

    // --- hand-over of resets from other threads to the audio thread
    enum PendingRequest : uint32_t {
        kRequestReset = 0x1,
        kRequestResetVoicesAndEffects = 0x2,
        kRequestReleaseSoundingNotes = 0x4,  // unison mono came on
    };
    std::atomic<uint32_t> pendingRequests{0};
    std::atomic<std::thread::id> renderThread{};
    std::atomic<bool> releasingUnderPolyRule{false};  // set by the audio thread
    static_assert(std::atomic<std::thread::id>::is_always_lock_free, "the render thread mark must not lock");

private:
    bool onRenderThread() const;
    void runReset();
    void runResetVoicesAndEffects();
    void runReleaseSoundingNotes();
    void runPendingRequests();
    void controlStep(bool hasInput);
    void controlStepWithLanes(bool hasInput);  // the step while the voice loop's lanes are live
    void voiceStep(int32_t voice, bool hasInput, float inputPitch);
    void buildPitchTable();
    void loadEffectPresets();
    void updateDelayRecord(int32_t index, float value);
    void chooseDelayPreset(int32_t n);
    void updateFilterValues(ParamBlock& b, int32_t index, float v);
    void linkLevelToSends(int32_t corner, int32_t op, float value);
    void linkSendToLevel(int32_t corner, int32_t row, int32_t column, float cell);
    void prepareSpectrumTables(int32_t n);
    void transformSpectrum(int32_t n);
    void exchangeVoices(int32_t a, int32_t b);
    void deliverEvent(const ZV::AB::MidiEvent& event, int32_t sample);
    int32_t unisonWidth() const;
    float voicePitch(const Voice& v) const;
    float filterEnvRange() const;
    void startFirstSegment(Voice& v, int32_t k, float filterRange);
    // The end of an envelope: hold it; true when no other audible envelope
    // of the voice runs any more.
    bool holdEnvelope(Voice& v, int32_t k);
    void waitForRingOut(Voice& v, int32_t k);
    void endVoice(Voice& v);
    void spreadUnisonPan(int32_t note, int32_t largest);
    // Control update (OrvAudio_ControlUpdate.cpp). The two voice helpers
    // serve voice start and the control update alike.
    void applyInputVoiceRule(float inputToOutput);
    void updateGlobalCoefficients();
    void updateVoiceValues();
    void updateVoiceScaling(Voice& v) const;   // velocityAmp, envelope time factors, pitchEnvDepth
    void updateVoiceLfoRates(Voice& v) const;  // lfoRate, lfoOctaveIncrement, lfoOctaveHalfHz

public:
    // Per-sample synthesis of one voice: adds the voice's contribution to
    // (sumL, sumR). The vector path runs the render's lane kernel on this one
    // voice; the scalar path is the per-lane reference it must match.
    void synthesizeVoice(Voice& v, float noise, bool hasInput, float& sumL, float& sumR) const;
    void synthesizeVoiceScalar(Voice& v, float noise, bool hasInput, float& sumL, float& sumR) const;
    // The active voices' records into voiceLanes, and the lanes' state back
    // into the records. During a render every reader or writer of voice
    // records other than the voice loop releases the lanes first.
    void gatherVoiceLanes();
    void releaseVoiceLanes();
};

static_assert(alignof(OrvAudio) <= ZV::DSP::SIMDAligned::kAlignment, "the engine's storage must honour its alignment");
