// Updaters of the easy-edit values and the real-time controllers, and the
// delay presets of the easy effect type.
//
// Choosing an effect type writes twelve Delay values into the program
// through the edit buffer. Before the first preset replaces them, the
// user's own Delay values are kept in preset 0 ("Original"), so that
// choosing "Original" brings them back. A Delay edit that does not come from
// a preset (the user's own, or a newly applied program) makes those values
// the user's own again, to be captured at the next preset choice.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OrvAudio.h"

namespace {

// Program parameters of the preset fields, in the preset's order.
constexpr int32_t kDelayAmountParams[8] = {111, 114, 112, 120, 113, 119, 116, 115};
constexpr int32_t kDelaySwitchParams[4] = {118, 122, 121, 117};

constexpr OrvEasyEffectPreset kEffectPresetTable[OrvAudio::kEffectPresets] = {
    {"Original", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {"Off", {20, 0, 0, 50, 0, 50, 0, 100}, {0, 0, 0, 0}},
    {"Chorus", {20, 0, 0, 50, 20, 50, 0, 100}, {1, 0, 0, 0}},
    {"Ensemble", {25, 50, 40, 70, 30, 50, 0, 90}, {1, 0, 0, 0}},
    {"Flanger hard", {2, 80, 0, 10, 55, 50, 0, 100}, {1, 0, 1, 0}},
    {"Flanger soft", {2, 80, 0, 10, 55, 50, 0, 100}, {1, 0, 0, 0}},
    {"Slapback", {40, 0, 15, 50, 0, 50, 0, 100}, {1, 1, 0, 0}},
    {"Echo 1", {70, 0, 0, 50, 0, 20, 0, 100}, {1, 1, 1, 0}},
    {"Echo 4", {70, 0, 100, 50, 0, 30, 0, 100}, {1, 1, 1, 0}},
    {"Echo long", {80, 30, 0, 50, 0, 20, 0, 100}, {1, 1, 0, 0}},
    {"Echo dub", {75, 90, 0, 50, 0, 30, 65, 80}, {1, 1, 1, 0}},
    {"Echo Chorus", {70, 30, 0, 50, 20, 20, 0, 100}, {1, 1, 0, 0}},
    {"Pseudo Reverb", {63, 75, 50, 0, 5, 10, 10, 90}, {1, 0, 0, 0}},
    {"Chorus Reverb", {63, 85, 50, 50, 20, 20, 10, 90}, {1, 0, 0, 0}},
};

// Switches are kept as whole numbers, as the edit buffer stores them.
uint8_t switchByte(float v) {
    if (!(v > 0.0f && v < 256.0f)) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

} // namespace

void OrvAudio::loadEffectPresets() { std::memcpy(effectPresets, kEffectPresetTable, sizeof effectPresets); }

void OrvAudio::updateDelayRecord(int32_t index, float value) {
    OrvDelaySettings& d = delaySettings;
    switch (index) {
    case 111: d.delayTime = value; break;
    case 112: d.diffusion = value; break;
    case 113: d.modulationDepth = value; break;
    case 114: d.feedback = value; break;
    case 115: d.highCut = value; break;
    case 116: d.lowCut = value; break;
    case 119: d.dryWet = value; break;
    case 120: d.modulationRate = value; break;
    case 117: d.invert = switchByte(value); break;
    case 118: d.on = switchByte(value); break;
    case 121: d.syncDelays = switchByte(value); break;
    case 122: d.midiTempoSync = switchByte(value); break;
    default: return;
    }
    if (!applyingDelayPreset) delayPresetCaptured = 0;
}

void OrvAudio::chooseDelayPreset(int32_t n) {
    n = std::clamp(n, 0, kEffectPresets - 1);
    if (!delayPresetCaptured) {
        // The Delay as the user left it becomes "Original".
        const OrvDelaySettings& d = delaySettings;
        OrvEasyEffectPreset& original = effectPresets[0];
        const float amounts[8] = {d.delayTime, d.feedback,  d.diffusion, d.modulationRate,
                                  d.modulationDepth, d.dryWet, d.lowCut, d.highCut};
        std::memcpy(original.amounts, amounts, sizeof amounts);
        const uint8_t switches[4] = {d.on, d.midiTempoSync, d.syncDelays, d.invert};
        for (int i = 0; i < 4; ++i) original.switches[i] = static_cast<int8_t>(switches[i]);
        delayPresetCaptured = 1;
    }
    IOrvAudioEditBuffer* eb = owner ? owner->getEditBuffer() : nullptr;
    if (!eb) return;
    // Copied first: the writes below come back through the updater.
    const OrvEasyEffectPreset preset = effectPresets[n];
    applyingDelayPreset = 1;
    for (int i = 0; i < 8; ++i) eb->setGlobalParameter(kDelayAmountParams[i], preset.amounts[i], 0);
    for (int i = 0; i < 4; ++i) eb->setGlobalParameter(kDelaySwitchParams[i], static_cast<float>(preset.switches[i]), 0);
    applyingDelayPreset = 0;
}

void OrvAudio::updateEasyEdit(int32_t index, float value) {
    if (index == 0) {
        const float n = std::isfinite(value) ? std::clamp(value, 0.0f, static_cast<float>(kEffectPresets - 1)) : 0.0f;
        chooseDelayPreset(static_cast<int32_t>(n));
        updateEasyEdit(1, 0.0f);
    } else if (index == 3) {
        const float step = std::isfinite(value) ? std::clamp(value, -100.0f, 100.0f) : 0.0f;
        easyEdit[3] = std::trunc(step);
        morphDirty = 1;
    } else if (index >= 1 && index < kEasyEditValues) {
        easyEdit[index] = value > 0.0f ? value * 0.01f : value * 0.01010101f;
        if (index == 4) morphDirty = 1;
        if (index == 1) effects.setEffectStrength(easyEdit[1]);
    }
    dirtyFlag = 1;
}

void OrvAudio::setRealtimeController(int32_t index, float value) {
    if (index == 0) {
        bendSignChanged = (value > 0.0f && bendTarget <= 0.0f) || (value < 0.0f && bendTarget >= 0.0f) ? 1 : 0;
        bendTarget = value;
    } else if (index >= 1 && index <= 5) {
        ctrlTarget[index - 1] = value;
        if (index == 2 && effects.talkWah.wahModWheel) {
            // The wheel moves the wah's mouth, and the editor shows it.
            IOrvAudioEditBuffer* eb = owner ? owner->getEditBuffer() : nullptr;
            if (eb) eb->setGlobalParameter(65, value, 0);
        }
    }
    // Glide every controller to its target over 20 ms of control steps.
    int32_t n = static_cast<int32_t>(0.02f * controlRate);
    if (n < 1) n = 1;
    float sum = 0.0f;
    for (int i = 0; i < 6; ++i) {
        const float target = i == 0 ? bendTarget : ctrlTarget[i - 1];
        ctrlStep[i] = (target - ctrlValue[i]) / static_cast<float>(n);
        sum += ctrlStep[i] * ctrlStep[i];
    }
    ctrlRampSteps = sum < 1e-15f ? 0 : n;
    applyControllers();
}
