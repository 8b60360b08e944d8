// The pattern hand-over between the editor and the audio thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ArpeggiatorHarness.h"

namespace {

using ZV::MIDIArpeggiator_Data;
using ZV::AB::MidiEvent;

// Lets a test hold the editing copy as the editor does.
class ProbedArpeggiator : public ZV::MIDIArpeggiator {
public:
    using MIDIArpeggiator::MIDIArpeggiator;
    template <typename F>
    void whileEditorWrites(F&& f) {
        withShared([&](MIDIArpeggiator_Data&) { f(); });
    }
};

MIDIArpeggiator_Data consistentPattern(int32_t k) {
    MIDIArpeggiator_Data p;
    p.on = 1;
    p.numSteps = k % 32 + 1;
    for (auto& s : p.steps) s.semitone = static_cast<int8_t>(p.numSteps % 12);
    return p;
}

TEST(ArpeggiatorHandover, TheAudioThreadNeverPlaysAHalfWrittenPattern) {
    arptest::TestHost host;
    ZV::MIDIArpeggiator arp(&host, nullptr);
    arp.setData(consistentPattern(0));
    arp.rebuildEngineFromData();
    std::atomic<bool> done{false};
    std::atomic<int64_t> inconsistent{0}, blocks{0};
    std::thread audio([&] {
        while (!done.load()) {
            arp.processBlock(64);
            int32_t n = 0;
            bool ok = true;
            for (auto* s = arp.getEngine().getSteps().first; s; s = s->next) ++n;
            for (auto* s = arp.getEngine().getSteps().first; s; s = s->next) ok &= s->transpose == n % 12;
            ok &= ZV::AB::toTicks(arp.getEngine().getPatternLength()) == int64_t(n) * 60000;
            if (!ok) ++inconsistent;
            ++blocks;
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int32_t k = 0;
    MIDIArpeggiator_Data back;
    while (std::chrono::steady_clock::now() < until || blocks.load() < 100) {
        arp.setData(consistentPattern(++k));
        arp.getData(back);
        EXPECT_EQ(back, consistentPattern(k));
    }
    done = true;
    audio.join();
    EXPECT_EQ(inconsistent.load(), 0);
    // The last pattern set is the one that plays after the next block.
    arp.processBlock(64);
    EXPECT_EQ(ZV::AB::toTicks(arp.getEngine().getPatternLength()), int64_t(k % 32 + 1) * 60000);
}

TEST(ArpeggiatorHandover, AudioEditsWaitWhileTheEditorWrites) {
    arptest::TestHost host;
    ProbedArpeggiator arp(&host, &host.clock);
    arp.setData(consistentPattern(7));
    arp.rebuildEngineFromData();
    host.play();
    host.beginBlock(64);
    arp.processBlock(64);
    arp.setLearnSplitNote(true);
    arp.whileEditorWrites([&] {
        // The editing copy is taken: the learned split must not be lost.
        arp.handleEvent(MidiEvent::shortMessage(0, 0x90, 40, 100), 2);
    });
    host.beginBlock(64);
    arp.processBlock(64);
    MIDIArpeggiator_Data now;
    arp.getData(now);
    EXPECT_EQ(now.splitNote, 40);
    EXPECT_EQ(arp.getDroppedEdits(), 0u);

    // A whole pattern set by the editor keeps the audio thread's edit only
    // if it came later; here the editor's pattern wins.
    arp.setData(consistentPattern(3));
    host.beginBlock(64);
    arp.processBlock(64);
    arp.getData(now);
    EXPECT_EQ(now, consistentPattern(3));
}

TEST(ArpeggiatorHandover, ABlockDuringAnEditTakesTheChangeAtTheNextBlock) {
    arptest::TestHost host;
    ProbedArpeggiator arp(&host, nullptr);
    arp.setData(consistentPattern(0));
    arp.rebuildEngineFromData();
    arp.setData(consistentPattern(4));  // 5 steps
    arp.whileEditorWrites([&] { arp.processBlock(64); });
    EXPECT_EQ(ZV::AB::toTicks(arp.getEngine().getPatternLength()), 60000);  // not yet
    EXPECT_NE(arp.getChangeCount(), 0u);
    arp.processBlock(64);
    EXPECT_EQ(ZV::AB::toTicks(arp.getEngine().getPatternLength()), 5 * 60000);
    EXPECT_EQ(arp.getChangeCount(), 0u);
}

}  // namespace

#include "arpeggiator/OrvMIDIArpeggiator.h"

namespace {

// The editor edits parameters and steps while the audio thread plays,
// learns the split and applies controller changes. Run under the thread
// sanitizer this shows that no copy is touched by two threads at once.
TEST(ArpeggiatorHandover, EditorAndAudioThreadChangeParametersTogether) {
    arptest::TestHost host;
    OrvMIDIArpeggiator arp(nullptr, &host, &host.clock);
    MIDIArpeggiator_Data p = consistentPattern(7);
    arp.setData(p);
    arp.rebuildEngineFromData();
    host.play();
    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0};
    std::thread audio([&] {
        int32_t k = 0;
        while (!done.load()) {
            host.beginBlock(64);
            arp.processBlock(64);
            for (int32_t i = 0; i < 64; ++i) {
                if (i == 0) arp.handleEvent(MidiEvent::shortMessage(0, 0x90, uint8_t(48 + k % 24), 90), 2);
                if (i == 32) arp.handleEvent(MidiEvent::shortMessage(32, 0x80, uint8_t(48 + k % 24), 0), 2);
                arp.takeEvents(i);
            }
            if (++k % 3 == 0) arp.setParameterValue(7, float(k % 128), 2);     // velocity by controller
            if (k % 5 == 0) arp.setParameterValue(17, 1.0f, 2);                 // rotate by controller
            if (k % 7 == 0) arp.setLearnSplitNote(true);
            arp.getParameter(1);
            ++blocks;
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int32_t k = 0;
    while (std::chrono::steady_clock::now() < until || blocks.load() < 100) {
        ++k;
        arp.setParameter(1, float(k % 32 + 1), 0);
        arp.setParameter(9, float(k % 2), 0);
        arp.setStepParameter(k % 32, 44, float(k % 23 - 11));
        EXPECT_GE(arp.getParameter(1), 1.0f);
        if (k % 50 == 0) arp.setParameterValue(25, 1.0f, 0);
        if (k % 70 == 0) arp.setParameterValue(26, 1.0f, 0);
    }
    done = true;
    audio.join();
    EXPECT_EQ(arp.getEngine().getGrowthCount(), 0u);
    // Both sides settle on one pattern after the next block.
    host.beginBlock(64);
    arp.processBlock(64);
    MIDIArpeggiator_Data edited;
    arp.getData(edited);
    int32_t steps = 0;
    for (auto* s = arp.getEngine().getSteps().first; s; s = s->next) ++steps;
    EXPECT_EQ(steps, std::clamp(edited.numSteps, 1, 32));
}

}  // namespace
