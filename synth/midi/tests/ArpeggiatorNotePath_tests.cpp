// The arpeggiator in OrvMidi's note path: captured keys play no voice of
// their own, and the steps' notes start and release voices at their samples.

#include <gtest/gtest.h>

#include "ArpeggiatorHarness.h"
#include "MidiFakes.h"
#include "arpeggiator/OrvMIDIArpeggiator.h"

TEST_F(MidiTest, ArpeggiatedNotesPlayThroughTheVoiceSlots) {
    arptest::TestHost host;
    OrvMIDIArpeggiator arp(nullptr, &host, &host.clock);
    ZV::MIDIArpeggiator_Data p;
    p.on = 1;
    p.numSteps = 2;
    arp.setData(p);
    arp.rebuildEngineFromData();
    OrvMidiArpeggiatorLink link(arp);
    owner.arpeggiator = &link;
    host.play();

    std::vector<int64_t> startSamples;
    for (int64_t block = 0; block < 30; ++block) {
        host.beginBlock(512);
        arp.processBlock(512);
        for (int32_t i = 0; i < 512; ++i) {
            if (block == 0 && i == 0) {
                midi->handleEvent(ZV::AB::MidiEvent::shortMessage(0, 0x90, 64, 100), OrvMidi::kSourceMidiInput, 0);
                midi->handleEvent(ZV::AB::MidiEvent::shortMessage(0, 0x90, 60, 100), OrvMidi::kSourceMidiInput, 0);
                EXPECT_TRUE(owner.engine.started.empty());  // captured: no voice of their own
            }
            const size_t before = owner.engine.started.size();
            midi->playArpeggiatorEvents(OrvMidi::kSourceMidiInput, i);
            if (owner.engine.started.size() > before) startSamples.push_back(block * 512 + i);
        }
    }
    // 15360 samples: steps at 0, 5512.5 and 11025, lowest held key first,
    // with the accent on step 0, through the velocity curve.
    ASSERT_EQ(owner.engine.started.size(), 3u);
    EXPECT_EQ(owner.engine.started[0].key, 60);
    EXPECT_EQ(owner.engine.started[1].key, 64);
    EXPECT_EQ(owner.engine.started[2].key, 60);
    EXPECT_EQ(owner.engine.started[0].velocity, 90);  // 114 x 0.7874
    EXPECT_EQ(owner.engine.started[1].velocity, 50);  // 64 x 0.7874
    EXPECT_EQ(startSamples, (std::vector<int64_t>{0, 5512, 11025}));
    EXPECT_EQ(owner.engine.released.size(), 3u);  // half a step after each
}
