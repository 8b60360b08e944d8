// The block render: event delivery, control steps across block splits, the
// input, the noise source, meters, the floating-point mode and resets handed
// over from other threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "EngineFakes.h"
#include "FloatMode.h"

namespace {

using ZV::AB::MidiEvent;

TEST(OrvAudioRender, EventsArriveAtTheirSamplesAndMisplacedOnesAreNotHeldBack) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    a->setSampleRate(44100.0f);
    // In list order: two at 0, one at 3, one behind (1), one at 10, one
    // beyond the block (70) and one after it (65).
    owner.queue({MidiEvent::shortMessage(0, 0x90, 60, 100), MidiEvent::shortMessage(0, 0x90, 61, 100),
                 MidiEvent::shortMessage(3, 0x90, 62, 100), MidiEvent::shortMessage(1, 0x80, 62, 0),
                 MidiEvent::parameterChange(10, 17, 0.25f), MidiEvent::shortMessage(70, 0x80, 60, 0),
                 MidiEvent::shortMessage(65, 0x80, 61, 0)});
    std::vector<float> l(64), r(64);
    a->render(nullptr, nullptr, l.data(), r.data(), 64);

    ASSERT_EQ(owner.delivered.size(), 6u);
    const int expectedSample[] = {0, 0, 3, 3, 63, 63};
    const int expectedKey[] = {60, 61, 62, 62, 60, 61};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(owner.delivered[i].sample, expectedSample[i]) << i;
        EXPECT_EQ(owner.delivered[i].event.midi.data1, expectedKey[i]) << i;
    }
    ASSERT_EQ(owner.params.size(), 1u);
    EXPECT_EQ(owner.params[0].index, 17);
    EXPECT_EQ(owner.params[0].value, 0.25f);
    EXPECT_EQ(owner.params[0].source, 2);
    EXPECT_EQ(owner.cursor, owner.blockEvents.size());
}

TEST(OrvAudioRender, UnknownEventKindsAreSkipped) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    MidiEvent odd = MidiEvent::shortMessage(2, 0x90, 1, 1);
    odd.kind = 7;
    owner.queue({odd, MidiEvent::shortMessage(2, 0x90, 64, 1)});
    float l[4], r[4];
    a->render(nullptr, nullptr, l, r, 4);
    ASSERT_EQ(owner.delivered.size(), 1u);
    EXPECT_EQ(owner.delivered[0].event.midi.data1, 64);
}

// A sound with a moving envelope, a pitch LFO and a glide, so that every
// control step changes the output. The envelope loops on its sustain point,
// so the voice sounds throughout (a voice that ends is freed at the end of
// the block it ends in, which a split moves).
void setUpMovingSound(OrvAudio& a) {
    setUpSineSound(a, 44100.0f);
    a.envTime[0][0] = 0.3f;  // attack over 0.3 s ...
    a.envTime[1][0] = 0.2f;  // ... then a decay to 0.4
    a.envLevel[1][0] = 0.4f;
    a.envLevel[0][0] = 1.0f;
    a.envLastPoint[0] = 2;
    a.envLevel[2][0] = 0.0f;
    a.envTime[2][0] = 0.5f;
    a.envLoopStart[0] = 0;
    a.envLoopOn[0] = 1;
    a.lfoRate[0] = -30.0f;  // a few Hz
    a.lfoFade[0] = 0.1f;
    a.lfoSignCtl[0] = 1.0f;
    a.lfo1PitchDepth = 0.7f;
    a.portamentoCoefCtl = 0.05f;
}

std::vector<float> renderInBlocks(int blockSize, std::vector<int>* countdowns) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpMovingSound(*a);
    a->startVoice(0, 57, 90, 0, 0);
    a->voices[0].glidePitch = 50.0f;
    const int total = 44100;
    std::vector<float> out(2 * total);
    std::vector<float> l(blockSize), r(blockSize);
    for (int done = 0; done < total;) {
        int n = std::min(blockSize, total - done);
        a->render(nullptr, nullptr, l.data(), r.data(), n);
        for (int i = 0; i < n; ++i) {
            out[2 * (done + i)] = l[i];
            out[2 * (done + i) + 1] = r[i];
        }
        done += n;
        if (countdowns) countdowns->push_back(a->controlCountdown - (44 - done % 44) % 44);
    }
    return out;
}

TEST(OrvAudioRender, BlockSplitsDoNotChangeTheOutput) {
    const std::vector<float> whole = renderInBlocks(44100, nullptr);
    float peak = 0.0f;
    for (size_t i = whole.size() - 2000; i < whole.size(); ++i) peak = std::max(peak, std::fabs(whole[i]));
    ASSERT_GT(peak, 0.05f);  // still sounding at the end
    for (int block : {1, 7, 64, 512}) {
        std::vector<int> countdowns;
        const std::vector<float> split = renderInBlocks(block, &countdowns);
        ASSERT_EQ(0, std::memcmp(whole.data(), split.data(), whole.size() * sizeof(float))) << block;
        // After n samples the next step is due at the next multiple of 44.
        for (int d : countdowns) ASSERT_EQ(d, 0) << block;
    }
}

TEST(OrvAudioRender, InputGoesThroughTheRingWithTheInputGain) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    for (float* lanes : {a->levelRamp.current, a->levelRamp.target}) lanes[0] = 0.5f;
    std::vector<float> inR(8, 0.8f), l(100), r(100);
    a->render(nullptr, inR.data(), l.data(), r.data(), 8);  // the left input reads as silence
    EXPECT_EQ(a->ringPos, 8);
    // The first frame used the gain of before the block (0), the later ones 0.5.
    EXPECT_EQ(a->inputRing[1][1], 0.0f);
    for (int i = 2; i <= 8; ++i) {
        EXPECT_EQ(a->inputRing[i][0], 0.0f);
        EXPECT_FLOAT_EQ(a->inputRing[i][1], 0.4f);
    }
    EXPECT_FLOAT_EQ(a->inPeak[1], 0.4f);
    EXPECT_FLOAT_EQ(a->inPeak[3], 0.4f);

    // Without input the ring, its peak and the input envelope stand still.
    a->inputEnvelope = 0.3f;
    a->render(nullptr, nullptr, l.data(), r.data(), 100);
    EXPECT_EQ(a->ringPos, 8);
    EXPECT_EQ(a->inputEnvelope, 0.3f);
    EXPECT_FLOAT_EQ(a->inPeak[1], 0.4f);
}

TEST(OrvAudioRender, NoiseRegisterAdvancesEverySample) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    uint32_t x = 1;
    for (int i = 0; i < 100; ++i) x = (x << 1) | (((x >> 31) ^ (x >> 6)) & 1u);
    float l[100], r[100];
    a->render(nullptr, nullptr, l, r, 100);
    EXPECT_EQ(a->noiseRegister, x);
    EXPECT_NE(x, 1u);
}

TEST(OrvAudioRender, NoiseFilterColoursTheSource) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    a->noiseCoef = 0.1f;
    a->noiseDamping = 1.0f;
    a->noiseGain = 2.0f;
    a->dirtyFlag = 0;  // keep the coefficients as set here
    uint32_t x = 1;
    float low = 0.0f, band = 0.0f;
    for (int i = 0; i < 50; ++i) {
        x = (x << 1) | (((x >> 31) ^ (x >> 6)) & 1u);
        const float n = (x & 2u) ? 1.0f : -1.0f;
        band += 0.1f * (n - low - 1.0f * band);
        low += 0.1f * band;
    }
    float l[50], r[50];
    a->render(nullptr, nullptr, l, r, 50);
    EXPECT_EQ(a->noiseLow, low);
    EXPECT_EQ(a->noiseBand, band);
}

TEST(OrvAudioRender, MetersKeepThePeakUntilAskedToReset) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->startVoice(0, 69, 100, 0, 0);
    std::vector<float> l(512), r(512);
    a->render(nullptr, nullptr, l.data(), r.data(), 512);
    EXPECT_NEAR(a->outPeak[0], 0.25f, 0.01f);  // squared
    EXPECT_EQ(a->outPeak[2], a->outPeak[0]);
    a->matrixCurrent[0][OrvAudio::ColOutL] = 0.1f;
    a->render(nullptr, nullptr, l.data(), r.data(), 512);
    EXPECT_NEAR(a->outPeak[0], 0.25f, 0.01f);
    a->meterResetRequest = 1;
    a->render(nullptr, nullptr, l.data(), r.data(), 512);
    EXPECT_NEAR(a->outPeak[0], 0.01f, 0.001f);
    EXPECT_EQ(a->meterResetRequest.load(), 0);
}

TEST(OrvAudioRender, FlushesDenormalsInsideAndRestoresTheCallersMode) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    const uint64_t before = OrvAudioDetail::currentFloatMode();
    uint64_t inside = 0;
    owner.onEvent = [&](const MidiEvent&, int32_t) { inside = OrvAudioDetail::currentFloatMode(); };
    owner.queue({MidiEvent::shortMessage(0, 0x90, 60, 100)});
    float l[4], r[4];
    a->render(nullptr, nullptr, l, r, 4);
    EXPECT_EQ(OrvAudioDetail::currentFloatMode(), before);
#if defined(__x86_64__)
    EXPECT_EQ(inside & 0x8040u, 0x8040u);
    EXPECT_EQ(before & 0x8040u, 0u);
    // A denormal result inside the render becomes zero.
    volatile float tiny = 1e-30f;
    float flushed = 1.0f;
    owner.onEvent = [&](const MidiEvent&, int32_t) { flushed = tiny * 1e-10f; };
    owner.queue({MidiEvent::shortMessage(0, 0x90, 60, 100)});
    a->render(nullptr, nullptr, l, r, 4);
    EXPECT_EQ(flushed, 0.0f);
    EXPECT_NE(tiny * 1e-10f, 0.0f);
#endif
}

TEST(OrvAudioRender, ZeroFramesStillFreesEndedVoices) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->startVoice(0, 60, 100, 0, 0);
    a->voices[0].ended = 1;
    a->voiceEnded = 1;
    a->render(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(a->activeVoices, 0);
}

TEST(OrvAudioRender, ResetFromAnotherThreadRunsAtTheNextBlockStartOnTheAudioThread) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->startVoice(0, 60, 100, 0, 0);
    a->startVoice(1, 62, 100, 0, 0);
    std::thread gui([&] { a->reset(); });
    gui.join();
    EXPECT_EQ(a->activeVoices, 2);  // nothing touched outside the render
    EXPECT_EQ(owner.resetSlotsCalls, 0);

    std::thread::id audio;
    std::thread t([&] {
        audio = std::this_thread::get_id();
        float l[16], r[16];
        a->render(nullptr, nullptr, l, r, 16);
    });
    t.join();
    EXPECT_EQ(a->activeVoices, 0);
    EXPECT_EQ(owner.resetSlotsCalls, 1);
    EXPECT_EQ(owner.resetSlotsThread, audio);
}

TEST(OrvAudioRender, ResetsFromTheGuiThreadNeverRunBesideARender) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    std::atomic<bool> wrongThread{false};
    std::thread::id audio;
    owner.onEvent = [&](const MidiEvent& e, int32_t) { a->startVoice(a->activeVoices % 8, e.midi.data1, 100, 0, 0); };
    std::atomic<bool> running{true};
    std::thread audioThread([&] {
        audio = std::this_thread::get_id();
        float l[64], r[64];
        for (int b = 0; b < 300; ++b) {
            owner.queue({MidiEvent::shortMessage(b % 64, 0x90, 40 + b % 40, 100)});
            a->render(nullptr, nullptr, l, r, 64);
            if (owner.resetSlotsCalls > 0 && owner.resetSlotsThread != audio) wrongThread = true;
        }
        running = false;
    });
    int posted = 0;
    while (running) {
        a->reset();
        a->resetVoicesAndEffects();
        ++posted;
        std::this_thread::yield();
    }
    audioThread.join();
    // The audio thread may have taken the last posted reset at the start of
    // its final block and started a note after it; one more reset from this
    // thread must still wait for the next block start and then clear it.
    a->reset();
    EXPECT_NE(a->pendingRequests.load(), 0u);
    float l[1], r[1];
    a->render(nullptr, nullptr, l, r, 0);
    EXPECT_FALSE(wrongThread.load());
    EXPECT_GT(posted, 0);
    EXPECT_GT(owner.resetSlotsCalls, 0);
    EXPECT_EQ(a->pendingRequests.load(), 0u);
    EXPECT_EQ(a->activeVoices, 0);
}

TEST(OrvAudioRender, ResetFromInsideTheRenderActsAtOnce) {
    // An all-sound-off followed by a note in the same block: the note stays.
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    a->startVoice(0, 60, 100, 0, 0);
    owner.onEvent = [&](const MidiEvent& e, int32_t) {
        if (e.midi.status == 0xB0) a->reset();
        else a->startVoice(a->activeVoices, e.midi.data1, e.midi.data2, 0, 0);
    };
    owner.queue({MidiEvent::shortMessage(4, 0xB0, 120, 0), MidiEvent::shortMessage(5, 0x90, 67, 100)});
    float l[32], r[32];
    a->render(nullptr, nullptr, l, r, 32);
    ASSERT_EQ(a->activeVoices, 1);
    EXPECT_EQ(a->voices[0].note, 67);
    a->render(nullptr, nullptr, l, r, 32);
    EXPECT_EQ(a->activeVoices, 1);
}

TEST(OrvAudioRender, UnisonMonoFromAnotherThreadReleasesTheNotesAtTheNextBlockStart) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    float l[16], r[16];
    std::thread::id audio;
    auto renderOnAudioThread = [&] {
        std::thread t([&] {
            audio = std::this_thread::get_id();
            a->render(nullptr, nullptr, l, r, 16);
        });
        t.join();
    };
    renderOnAudioThread();
    // The held notes end as polyphonic notes even though the mode has
    // switched by the time the release runs.
    int32_t monoSeenByRelease = -1;
    owner.onRelease = [&] { monoSeenByRelease = a->isUnisonMono(); };

    std::thread gui([&] { a->updateGlobalParameter(-1, 7, 1.0f); });
    gui.join();
    EXPECT_EQ(owner.releaseCalls, 0);  // nothing touched outside the render
    EXPECT_EQ(a->unisonMono, 1);

    renderOnAudioThread();
    EXPECT_EQ(owner.releaseCalls, 1);
    EXPECT_EQ(owner.releaseThread, audio);
    EXPECT_EQ(monoSeenByRelease, 0);
    EXPECT_EQ(a->isUnisonMono(), 1);
    EXPECT_EQ(a->pendingRequests.load(), 0u);

    // Already on: no further release.
    std::thread again([&] { a->updateGlobalParameter(-1, 7, 1.0f); });
    again.join();
    renderOnAudioThread();
    EXPECT_EQ(owner.releaseCalls, 1);
}

TEST(OrvAudioRender, UnisonMonoFromInsideTheRenderReleasesAtOnce) {
    // Automation in the block switches the mode: the notes end before the
    // event's sample, ahead of any note that follows it.
    FakeOwner owner;
    auto a = makeEngine(owner);
    setUpSineSound(*a, 44100.0f);
    std::vector<int> order;  // 0 release, 1 a note after the switch
    int32_t monoSeenByRelease = -1;
    owner.onRelease = [&] {
        order.push_back(0);
        monoSeenByRelease = a->isUnisonMono();
    };
    owner.onEvent = [&](const MidiEvent& e, int32_t) {
        if (e.midi.status == 0xB0) a->updateGlobalParameter(-1, 7, 1.0f);
        else order.push_back(1);
    };
    owner.queue({MidiEvent::shortMessage(4, 0xB0, 1, 0), MidiEvent::shortMessage(5, 0x90, 67, 100)});
    float l[32], r[32];
    a->render(nullptr, nullptr, l, r, 32);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(monoSeenByRelease, 0);
    EXPECT_EQ(a->pendingRequests.load(), 0u);
    EXPECT_EQ(a->unisonMono, 1);
}

TEST(OrvAudioRender, EmptyEngineStillRampsItsLevels) {
    FakeOwner owner;
    auto a = makeEngine(owner);
    a->setSampleRate(44100.0f);
    a->dirtyFlag = 0;  // keep the level targets as set here
    a->levelRamp.target[1] = 1.0f;
    a->levelRamp.arm();
    std::vector<float> l(880 + 44), r(880 + 44);
    a->render(nullptr, nullptr, l.data(), r.data(), 44);
    EXPECT_GT(a->levelRamp.current[1], 0.0f);
    EXPECT_LT(a->levelRamp.current[1], 0.1f);
    a->render(nullptr, nullptr, l.data(), r.data(), 880);
    EXPECT_EQ(a->levelRamp.current[1], 1.0f);
    EXPECT_EQ(a->outGain[2], 1.0f);
}

}  // namespace
