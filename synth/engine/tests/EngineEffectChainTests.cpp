// The effect chain inside the engine: resets reached through all sound off
// and a voice-count change clear the long delay memories slice by slice,
// across render blocks, and the effects come back cleanly afterwards.

#include <gtest/gtest.h>

#include <vector>

#include "EngineFakes.h"

namespace {

class EngineDelayReset : public ::testing::Test {
protected:
    void SetUp() override {
        a = makeEngine(owner);
        setUpSineSound(*a, 44100.0f);
        a->effects.setParameter(111, 30.0f);
        a->effects.setParameter(114, 60.0f);
        a->effects.setParameter(119, 50.0f);
        a->effects.setParameter(118, 1.0f);
        a->effects.setParameter(97, 0.5f);
        a->effects.setParameter(96, 1.0f);
        a->updateEffects();
        a->startVoice(0, 69, 100, 0, 0);
        // Longer than one block of clearing (256 x 40 frames) can reach.
        for (int b = 0; b < 200; ++b)
            render();
        ASSERT_FALSE(a->effects.delay.memoryIsZero());
        ASSERT_FALSE(a->effects.reverb.memoryIsZero());
    }

    void render() { a->render(nullptr, nullptr, l.data(), r.data(), int32_t(l.size())); }

    // Renders blocks until neither line is being cleared; returns the blocks.
    int renderUntilCleared() {
        int blocks = 0;
        const uint32_t clearing = OrvEffectBit::clearingDelay | OrvEffectBit::clearingReverb;
        while (a->effects.effectFlags & clearing) {
            EXPECT_FALSE(a->effects.effectFlags & OrvEffectBit::delay) << "silent while its line is cleared";
            render();
            if (++blocks > 1000)
                break;
        }
        return blocks;
    }

    // With the voices gone nothing new enters the lines after the restart.
    void expectCleanRestart(bool voicesGone = true) {
        if (voicesGone) {
            EXPECT_TRUE(a->effects.delay.memoryIsZero());
        }
        EXPECT_TRUE(a->effects.effectFlags & OrvEffectBit::delay);
        EXPECT_TRUE(a->effects.effectFlags & OrvEffectBit::reverb);
    }

    FakeOwner owner;
    std::unique_ptr<OrvAudio> a;
    std::vector<float> l = std::vector<float>(256), r = std::vector<float>(256);
};

// A reset asked for outside the render runs at the next block start.
TEST_F(EngineDelayReset, AllSoundOffClearsTheLinesOverManyBlocks) {
    a->reset();  // what controller 120 reaches
    render();
    EXPECT_FALSE(a->effects.delay.memoryIsZero()) << "no clearing of the whole line at once";
    EXPECT_TRUE(a->effects.effectFlags & OrvEffectBit::clearingDelay);
    // 131072 frames at 40 per sample take 3277 samples: 256 in the first
    // block, then 12 more blocks of 256.
    EXPECT_EQ(renderUntilCleared(), 12);
    expectCleanRestart();
}

TEST_F(EngineDelayReset, VoiceCountChangeClearsTheLinesOverManyBlocks) {
    a->setVoiceCount(3);
    render();
    EXPECT_TRUE(a->effects.effectFlags & OrvEffectBit::clearingDelay);
    EXPECT_FALSE(a->effects.delay.memoryIsZero());
    EXPECT_EQ(renderUntilCleared(), 12);
    expectCleanRestart();
}

TEST_F(EngineDelayReset, ProgramLoadClearsTheLinesOverManyBlocks) {
    a->resetVoicesAndEffects();
    render();
    EXPECT_TRUE(a->effects.effectFlags & OrvEffectBit::clearingDelay);
    EXPECT_FALSE(a->effects.delay.memoryIsZero());
    EXPECT_EQ(renderUntilCleared(), 12);
    expectCleanRestart(false);
}

} // namespace
