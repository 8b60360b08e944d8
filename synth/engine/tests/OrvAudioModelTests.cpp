// The engine object: construction, tables, voice count, the voice store and
// the pitch of voices.

#include <gtest/gtest.h>

#include <cmath>

#include "EngineFakes.h"

namespace {

// Checks the engine object mostly by writing its fields, calling one method and reading the fields
// back. Changes to the voice store wait for a render, so those tests call it with zero frames,
// which does the block's housekeeping without producing samples. The fake owner records what the
// engine reports on the way, such as swapped records and slot resets. The pitch tests fill
// keyTuning, note and unisonIndex first, because refreshVoicePitches derives targetPitch from
// them.
TEST(OrvAudioModel, FreshEngineStartsEmpty) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    EXPECT_EQ(a->voiceCount, 8);
    EXPECT_EQ(a->savedVoiceCount, 8);
    EXPECT_EQ(a->unisonVoices, 1);
    EXPECT_EQ(a->noiseRegister, 1u);
    EXPECT_EQ(a->activeVoices, 0);
    EXPECT_FLOAT_EQ(a->outPeak[0], 1e-8f);
    EXPECT_FLOAT_EQ(a->outPeak[1], 1e-8f);
    EXPECT_EQ(a->controlRate, 0.0f);
    EXPECT_EQ(a->dirtyFlag.load(), 1);
    EXPECT_EQ(a->mixedParams.satGain, -15.0f);
    EXPECT_EQ(a->mixedParams.satLevel, -30.0f);
    EXPECT_EQ(a->mixedParams.noiseCutoff, -40.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % 16, 0u);
    // init ran with the host suspended and resumed it.
    EXPECT_EQ(owner.suspendDepth, 0);
    EXPECT_GE(owner.suspendCalls, 2);
    for (int n = 0; n < OrvAudio::kMaxVoices; ++n) {
        const OrvAudio::Voice& v = a->voices[n];
        // A cycle is 128 phase units long, so a fresh record stands at the end of one whole cycle.
        EXPECT_EQ(v.phase[0], 128.0f);
        EXPECT_EQ(v.gainTargetL, 1.0f);
        EXPECT_EQ(v.table[5], a->waveTables);
        EXPECT_EQ(v.driftOffset, OrvAudio::driftOffsets()[n]);
    }
    // The loop compares the records with the drift table itself, so only these literals would
    // catch a changed table.
    EXPECT_EQ(a->voices[2].driftOffset, -0.5721f);
    EXPECT_EQ(a->voices[63].driftOffset, -0.5214f);
}

TEST(OrvAudioModel, PitchTable) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    // Entry i holds 2^((i - 1200) / 60): 60 entries per octave, 20 octaves either side of 1.
    EXPECT_EQ(a->pitchTable[1200][0], 1.0f);
    EXPECT_EQ(a->pitchTable[0][0], std::ldexp(1.0f, -20));
    EXPECT_EQ(a->pitchTable[2400][0], std::ldexp(1.0f, 20));
    EXPECT_EQ(a->pitchTable[2400][1], 0.0f);
    // The second column is the step to the next entry, for interpolating between the two. The last
    // entry has no successor, hence its 0 above.
    for (int i = 0; i < 2400; ++i) ASSERT_EQ(a->pitchTable[i][1], a->pitchTable[i + 1][0] - a->pitchTable[i][0]) << i;
    // Frequencies and gains through the lookup.
    EXPECT_NEAR(a->lookupTrunc(1726.8816), 440.0, 0.01);
    // Five entries make a semitone, so this index, 345 below that of 440 Hz, is 69 semitones down:
    // key 0.
    EXPECT_NEAR(a->lookupTrunc(1381.8816), 8.1758, 1e-3);
    // One decibel is 60 * log2(10) / 20 = 9.965784 entries, so 6 dB give a factor of about 1.995.
    EXPECT_NEAR(a->lookupTrunc(1200 + 9.965784 * 6.0), std::pow(10.0, 6.0 / 20.0), 1e-4);
    // Below the table lookupTrunc gives silence, while lookupClamped gives the first entry, also
    // for NaN. Above it both stay on the last entry.
    EXPECT_EQ(a->lookupTrunc(-3.0), 0.0f);
    EXPECT_EQ(a->lookupTrunc(5000.0), a->pitchTable[2400][0]);
    EXPECT_EQ(a->lookupClamped(-50.0f), a->pitchTable[0][0]);
    EXPECT_EQ(a->lookupClamped(1e9f), a->pitchTable[2400][0]);
    EXPECT_EQ(a->lookupClamped(NAN), a->pitchTable[0][0]);
}

TEST(OrvAudioModel, SampleRateSetsControlRateAndScales) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    // A fresh engine is already dirty, so the flag is cleared to show that setSampleRate raises
    // it.
    a->dirtyFlag = 0;
    a->setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(a->controlRate, 48000.0f / 44.0f);
    EXPECT_FLOAT_EQ(a->phaseScale[3], 128.0f / 48000.0f);
    EXPECT_FLOAT_EQ(a->envFollowCoef, 125.66f / (48000.0f / 44.0f));
    EXPECT_EQ(a->levelRamp.rampTicks, 22);
    EXPECT_EQ(a->dirtyFlag.load(), 1);
}

TEST(OrvAudioModel, VoiceCountIsLimited) {
    struct Case { int32_t n; int32_t count; int32_t saved; };
    // Zero is raised to 1 and 200 cut to 64, while a negative count leaves the 8 as it was. A
    // count of 1 does not overwrite savedVoiceCount, which keeps the last polyphonic count.
    const Case cases[] = {{0, 1, 8}, {200, 64, 64}, {-3, 8, 8}, {1, 1, 8}, {5, 5, 5}, {8, 8, 8}};
    for (const Case& c : cases) {
        FakeOwner owner;
        auto a = makeEngine(owner);
        a->setVoiceCount(c.n);
        EXPECT_EQ(a->getVoiceCount(), c.count) << c.n;
        EXPECT_EQ(a->savedVoiceCount, c.saved) << c.n;
    }
}

TEST(OrvAudioModel, VoiceCountChangeDropsVoicesAtNextBlock) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->startVoice(0, 60, 100, 0, 0);
    a->startVoice(1, 64, 100, 0, 0);
    ASSERT_EQ(a->activeVoices, 2);
    a->setVoiceCount(4);
    float l[1], r[1];
    a->render(nullptr, nullptr, l, r, 0);
    EXPECT_EQ(a->activeVoices, 0);
    EXPECT_EQ(owner.resetSlotsCalls, 1);
    a->setVoiceCount(4);  // unchanged count: no reset
    a->render(nullptr, nullptr, l, r, 0);
    EXPECT_EQ(owner.resetSlotsCalls, 1);
}

TEST(OrvAudioModel, FreeingMovesTheLastRecordAndReportsTheSwap) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    for (int n = 0; n < 4; ++n) a->startVoice(n, 60 + n, 100, 0, 0);
    // Record 3 is the one that will move, so the display index has to move with it.
    a->displayVoice = 3;
    const float drift1 = a->voices[1].driftOffset, drift3 = a->voices[3].driftOffset;
    owner.swaps.clear();

    a->voices[1].ended = 1;
    a->voiceEnded = 1;
    float l[1], r[1];
    a->render(nullptr, nullptr, l, r, 0);  // voices are freed at the block end

    EXPECT_EQ(a->activeVoices, 3);
    ASSERT_EQ(owner.swaps.size(), 1u);
    // The pair is the freed index and the last active one. Active voices stay packed from 0: notes
    // 60, 61, 62, 63 become 60, 63, 62.
    EXPECT_EQ(owner.swaps[0], std::make_pair(1, 3));
    EXPECT_EQ(a->voices[1].note, 63);             // the last record moved in
    EXPECT_EQ(a->voices[1].driftOffset, drift3);  // with its drift value
    // The drift values are exchanged, not copied, so none is lost or doubled in the store.
    EXPECT_EQ(a->voices[3].driftOffset, drift1);
    EXPECT_EQ(a->displayVoice, 1);                // the display followed
    EXPECT_EQ(a->voiceEnded, 0);
    EXPECT_TRUE(owner.realtime.empty());
}

TEST(OrvAudioModel, FreeingSeveralRetestsTheIndexAndClearsAftertouchAtTheEnd) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    for (int n = 0; n < 3; ++n) a->startVoice(n, 60 + n, 100, 0, 0);
    // Record 2 moves into 0 when that is freed and has ended too. Stepping on without testing
    // index 0 again would leave it sounding.
    for (int n = 0; n < 3; ++n) a->voices[n].ended = 1;
    a->voiceEnded = 1;
    float l[1], r[1];
    a->render(nullptr, nullptr, l, r, 0);
    EXPECT_EQ(a->activeVoices, 0);
    // One message for three freed voices: it is sent when the store becomes empty, not per voice.
    ASSERT_EQ(owner.realtime.size(), 1u);
    EXPECT_EQ(owner.realtime[0], std::make_pair(1, 0));
}

TEST(OrvAudioModel, UnisonSpreadAndPitchClamp) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    for (int k = 0; k < 128; ++k) a->keyTuning[k] = static_cast<float>(k);
    a->unisonDetune = 1.0f;
    struct Case { int32_t unison; float spread[4]; };
    // An even width spreads around the note in halves, an odd one starts on the note itself. With
    // width 2, index 1 gives 60 - 0.5 = 59.5. Indices past the width continue the pattern.
    const Case cases[] = {{4, {0.5f, -0.5f, 1.5f, -1.5f}}, {3, {0.0f, 1.0f, -1.0f, 2.0f}}, {2, {0.5f, -0.5f, 1.5f, -1.5f}}};
    for (const Case& c : cases) {
        a->unisonVoices = c.unison;
        for (int n = 0; n < 4; ++n) {
            a->voices[n].note = 60;
            a->voices[n].unisonIndex = n;
        }
        a->refreshVoicePitches();
        for (int n = 0; n < 4; ++n) EXPECT_FLOAT_EQ(a->voices[n].targetPitch, 60.0f + c.spread[n]) << c.unison << " " << n;
    }
    // Tuned keys outside the note range still give pitches 0 to 127.
    a->keyTuning[10] = -40.0f;
    // Width 2 still applies, so the sums are -39.5 and 299.5. The clamp has to come after the
    // spread, or the results would be 0.5 and 126.5.
    a->keyTuning[120] = 300.0f;
    a->voices[0].note = 10;
    a->voices[1].note = 120;
    a->refreshVoicePitches();
    EXPECT_EQ(a->voices[0].targetPitch, 0.0f);
    EXPECT_EQ(a->voices[1].targetPitch, 127.0f);
    // The voice count limits the unison width: with one voice there is no spread.
    a->unisonVoices = 4;
    a->voiceCount = 1;
    a->voices[0].note = 60;
    a->voices[0].unisonIndex = 0;
    a->refreshVoicePitches();
    // A width of 4 would have given index 0 a pitch of 60.5.
    EXPECT_EQ(a->voices[0].targetPitch, 60.0f);
}

TEST(OrvAudioModel, AnalogDriftFollowsTheRecord) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    for (int k = 0; k < 128; ++k) a->keyTuning[k] = static_cast<float>(k);
    a->mixedParams.analogQuality = 1.0f;
    for (int n = 0; n < 8; ++n) a->voices[n].note = 60;
    a->refreshVoicePitches();
    // At quality 1 the drift counts in full semitones: record 2 gets 60 - 0.5721 = 59.4279.
    for (int n = 0; n < 8; ++n) EXPECT_FLOAT_EQ(a->voices[n].targetPitch, 60.0f + OrvAudio::driftOffsets()[n]);
}

TEST(OrvAudioModel, SingleNoteTuningFreezesTheTable) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    a->setSingleNoteTuning(61, 61.5f);
    EXPECT_EQ(a->tuningFrozen, 1);
    EXPECT_EQ(a->keyTuning[61], 61.5f);
    a->setSingleNoteTuning(128, 3.0f);  // not a key: ignored
    a->setSingleNoteTuning(-1, 3.0f);
    // Key 0 keeps its fresh value, so -1 was not clamped onto it.
    EXPECT_EQ(a->keyTuning[0], 0.0f);
}

TEST(OrvAudioModel, PitchBendModeHeldKeysDisablesTheAskingVoice) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    a->voices[5].bendEnabled = 1;
    a->pitchBendMode = 0;
    // This getter takes a voice index because it can change that voice: mode 3 clears its
    // bendEnabled, mode 0 leaves it alone.
    EXPECT_EQ(a->getPitchBendMode(5), 0);
    EXPECT_EQ(a->voices[5].bendEnabled, 1);
    a->pitchBendMode = 3;
    EXPECT_EQ(a->getPitchBendMode(5), 3);
    EXPECT_EQ(a->voices[5].bendEnabled, 0);
}

}  // namespace
