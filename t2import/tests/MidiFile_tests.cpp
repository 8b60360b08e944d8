// The MIDI file reader: musical time from file ticks, tempo and signature
// map, running status, text events, and refusal of damaged files.

#include <gtest/gtest.h>

#include <string>

#include "SmfBytes.h"

using ZV::MEDIA::MidiFile;

namespace {

// A musical time as whole beats plus a remainder in units of 1/240000 beat.
struct Expected {
    int32_t beats;
    uint32_t ticks;
};

// Checks the split form and the combined value together, so the two cannot drift apart: {1,
// 120000} must also read as 1.5 beats.
void expectTime(const ZV::AB::BeatTickTime& t, Expected e) {
    EXPECT_EQ(t.beats, e.beats);
    EXPECT_EQ(t.ticks, e.ticks);
    EXPECT_DOUBLE_EQ(t.value, e.beats + e.ticks / 240000.0);
}

}  // namespace

// The deltas add up to file ticks 0, 96, 144, 145, 192 and 288. The second note has no status
// byte, and a tempo event stands between it and the next channel event, which brings its own
// status.
TEST(MidiFile, FormatZeroWithTempoChangesAndRunningStatus) {
    // Division 96: 96 file ticks are one beat, 1 file tick is 2500 ticks.
    const Bytes body = tempo(0, 500000) + quantity(0) + Bytes{0xFF, 0x58, 0x04, 3, 3, 24, 8} +
                       event(0, {0x90, 60, 100}) + event(96, {64, 90}) +  // running status
                       tempo(48, 400000) + event(0, {0x80, 60, 0}) + event(1, {0xC0, 5}) +
                       event(0, {0xD0, 33}) + tempo(47, 600000) + endOfTrack(96);
    MidiFile f;
    ASSERT_TRUE(readBytes(f, header(0, 1, 96) + track(body)));
    EXPECT_EQ(f.format, 0u);
    EXPECT_EQ(f.division, 96u);
    ASSERT_EQ(f.tracks.size(), 1u);
    const auto& ev = f.tracks[0]->events();
    ASSERT_EQ(ev.size(), 5u);
    // File tick 145 is one beat and 49 file ticks over, and 49 * 2500 = 122500. The last two
    // events share it because the second has delta 0.
    const Expected times[] = {{0, 0}, {1, 0}, {1, 120000}, {1, 122500}, {1, 122500}};
    const uint8_t status[] = {0x90, 0x90, 0x80, 0xC0, 0xD0};
    for (size_t i = 0; i < ev.size(); ++i) {
        SCOPED_TRACE(i);
        expectTime(ev[i].time, times[i]);
        EXPECT_EQ(ev[i].event.kind, 1u);
        EXPECT_EQ(ev[i].event.midi.status, status[i]);
    }
    // These are the two bytes written without a status, so they show that the reader reused 0x90
    // and did not lose the first of them.
    EXPECT_EQ(ev[1].event.midi.data1, 64);
    EXPECT_EQ(ev[1].event.midi.data2, 90);
    EXPECT_EQ(ev[3].event.midi.data1, 5);
    EXPECT_EQ(ev[3].event.midi.data2, 0);  // program change has one data byte
    // Channel pressure also has a single data byte; taking two would swallow the delta of the
    // tempo event that follows.
    EXPECT_EQ(ev[4].event.midi.data1, 33);

    // Tempo and signature at 0 share one record; 3/8 from exponent 3.
    ASSERT_EQ(f.meterEvents.size(), 3u);
    expectTime(f.meterEvents[0].time, {0, 0});
    // Beats per minute are 60000000 divided by the microseconds per beat: 500000 gives 120, and
    // further down 400000 gives 150 and 600000 gives 100.
    EXPECT_FLOAT_EQ(f.meterEvents[0].tempo, 120.0f);
    EXPECT_EQ(f.meterEvents[0].numerator, 3);
    EXPECT_EQ(f.meterEvents[0].denominator, 8);
    expectTime(f.meterEvents[1].time, {1, 120000});
    EXPECT_FLOAT_EQ(f.meterEvents[1].tempo, 150.0f);
    EXPECT_EQ(f.meterEvents[1].numerator, 4);  // a new record starts at 4/4
    expectTime(f.meterEvents[2].time, {2, 0});
    EXPECT_FLOAT_EQ(f.meterEvents[2].tempo, 100.0f);
    // The end comes from the End of Track event at file tick 288, a full beat after the last tempo
    // change.
    expectTime(f.tracks[0]->endTime, {3, 0});
}

// The note deltas 1, 479 and 960 add up to file ticks 1, 480 and 1440, which are 500 ticks, one
// beat and three beats at this division.
TEST(MidiFile, FormatOneKeepsTracksWithEventsAndScalesTicks) {
    // Division 480: one file tick is 500 ticks.
    const Bytes conductor = quantity(0) + Bytes{0xFF, 0x03, 0x05, 'T', 'e', 'm', 'p', 'o'} + tempo(0, 500000) +
                            tempo(960, 250000) + endOfTrack();
    const Bytes notes = quantity(0) + Bytes{0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'} + event(1, {0x90, 60, 1}) +
                        event(479, {0x80, 60, 0}) + event(960, {0x90, 62, 127});  // no End of Track
    MidiFile f;
    ASSERT_TRUE(readBytes(f, header(1, 2, 480) + track(conductor) + track(notes)));
    // The count from the header stays 2 although one of the tracks is dropped from the list.
    EXPECT_EQ(f.trackCount, 2u);
    ASSERT_EQ(f.tracks.size(), 1u);  // the conductor track holds no channel event
    const auto& t = *f.tracks[0];
    EXPECT_EQ(t.name, u"Lead");
    // The kept track sits at index 0 but carries number 1, so the number must not be taken for an
    // index into tracks.
    EXPECT_EQ(t.number, 1);
    ASSERT_EQ(t.events().size(), 3u);
    expectTime(t.events()[0].time, {0, 500});
    expectTime(t.events()[1].time, {1, 0});
    expectTime(t.events()[2].time, {3, 0});
    // Without End of Track the track ends one scaled tick after its last event.
    expectTime(t.endTime, {3, 500});
    // The tempo changes outlive the dropped track they came from, because they are kept in the
    // file's own list. The second is at file tick 960, which is beat 2.
    ASSERT_EQ(f.meterEvents.size(), 2u);
    EXPECT_FLOAT_EQ(f.meterEvents[0].tempo, 120.0f);
    expectTime(f.meterEvents[1].time, {2, 0});
    EXPECT_FLOAT_EQ(f.meterEvents[1].tempo, 240.0f);
}

// Sends one text event of each type from 0x01 to 0x07 except the track name, and checks that each
// type ends up in its own place. The single delta of 96 puts the lyric and what follows it at beat
// 1.
TEST(MidiFile, FormatTwoAndTextEvents) {
    const Bytes body = quantity(0) + Bytes{0xFF, 0x01, 0x03, 'c', 0xE9, 0x00} +  // cut at the zero byte
                       quantity(0) + Bytes{0xFF, 0x02, 0x02, 'C', 'p'} + quantity(96) +
                       Bytes{0xFF, 0x05, 0x02, 'l', 'a'} + quantity(0) + Bytes{0xFF, 0x06, 0x01, 'M'} + quantity(0) +
                       Bytes{0xFF, 0x07, 0x01, 'Q'} + quantity(0) + Bytes{0xFF, 0x04, 0x03, 'P', 'n', 'o'} +
                       quantity(0) + Bytes{0xF0, 0x03, 0x43, 0x10, 0xF7} +  // skipped system exclusive
                       event(0, {0xB0, 7, 100}) + quantity(0) + Bytes{0xFF, 0x7F, 0x02, 1, 2} + endOfTrack();
    MidiFile f;
    ASSERT_TRUE(readBytes(f, header(2, 1, 96) + track(body)));
    EXPECT_EQ(f.format, 2u);
    ASSERT_EQ(f.texts.size(), 1u);
    EXPECT_EQ(f.texts[0].text, u"c\u00E9");  // Windows-1252
    EXPECT_EQ(f.notice, u"Cp");
    ASSERT_EQ(f.lyrics.size(), 1u);
    EXPECT_EQ(f.lyrics[0].text, u"la");
    expectTime(f.lyrics[0].time, {1, 0});
    ASSERT_EQ(f.markers.size(), 1u);
    ASSERT_EQ(f.cuePoints.size(), 1u);
    ASSERT_EQ(f.tracks.size(), 1u);
    // The instrument name belongs to the track, unlike the other texts here, which belong to the
    // file.
    EXPECT_EQ(f.tracks[0]->instrumentName, u"Pno");
    // The system exclusive message and the 0x7F meta event leave no entry; just the controller
    // message counts as a channel event.
    ASSERT_EQ(f.tracks[0]->events().size(), 1u);
    EXPECT_EQ(f.tracks[0]->events()[0].event.midi.status, 0xB0);
}

// The length of the first chunk includes the bytes after its End of Track, so the reader has to
// jump to the end of the chunk to find the second track. The stray 0xF8 would get the file refused
// if it were parsed as an event.
TEST(MidiFile, BytesAfterEndOfTrackAreNotEventsAndTheNextTrackStillReads) {
    const Bytes first = event(0, {0x90, 60, 100}) + endOfTrack(10) + Bytes{0x00, 0x90, 61, 100, 0xF8};
    const Bytes second = event(5, {0x90, 62, 100}) + endOfTrack();
    MidiFile f;
    ASSERT_TRUE(readBytes(f, header(1, 2, 96) + track(first) + track(second)));
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(f.tracks[0]->events().size(), 1u);
    // Ten file ticks at 2500 ticks each; the stray note behind the end does not move it.
    expectTime(f.tracks[0]->endTime, {0, 25000});
    ASSERT_EQ(f.tracks[1]->events().size(), 1u);
    EXPECT_EQ(f.tracks[1]->events()[0].event.midi.data1, 62);
}

TEST(MidiFile, DamagedFilesAreRefused) {
    // A valid track to put behind a faulty header, so that the header alone can be the cause of
    // the refusal.
    const Bytes good = track(event(0, {0x90, 60, 100}) + endOfTrack());
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The case with header length 7 adds the seventh byte, so the track still starts where the
    // header says. "event past its chunk" is followed by a good track, so the missing byte exists
    // in the file but belongs to the next chunk. The two huge cases claim chunks long enough for
    // their 0x0FFFFFFF bytes, so the inner length fits the chunk and just the real data is short.
    const Case cases[] = {
        {"header length 7", header(0, 1, 96, 7) + Bytes{0} + good},
        {"format 3", header(3, 1, 96) + good},
        {"no tracks", header(0, 0, 96) + good},
        {"division 0", header(0, 1, 0) + good},
        {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96} + good},
        {"header only", header(0, 1, 96)},
        {"wrong chunk id", header(0, 1, 96) + Bytes{'M', 'T', 'r', 'x', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0}},
        {"track length past the end", header(0, 1, 96) + track(event(0, {0x90, 60, 100}), 1000)},
        {"huge track length", header(0, 1, 96) + track(event(0, {0x90, 60, 100}), 0xFFFFFFFF)},
        {"fewer tracks than the header says", header(1, 2, 96) + good},
        {"quantity of five bytes", header(0, 1, 96) + track(Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})},
        {"data byte first", header(0, 1, 96) + track(event(0, {60, 100}) + endOfTrack())},
        {"real-time status", header(0, 1, 96) + track(event(0, {0xF8}) + endOfTrack())},
        {"event past its chunk", header(0, 1, 96) + track(Bytes{0x00, 0x90, 60}) + good},
        {"meta text past its chunk", header(0, 1, 96) + track(Bytes{0x00, 0xFF, 0x01, 0x7F, 'a'})},
        {"huge meta text", header(0, 1, 96) + track(quantity(0) + Bytes{0xFF, 0x01} + quantity(0x0FFFFFFF) + Bytes{'a'}, 0x10000007)},
        {"huge system exclusive", header(0, 1, 96) + track(quantity(0) + Bytes{0xF0} + quantity(0x0FFFFFFF), 0x10000006)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiFile f;
        EXPECT_FALSE(readBytes(f, c.bytes));
    }
}

// Cuts the file at each length from 0 to one byte short of the whole. The delta of 200 takes two
// bytes, so one of the cuts falls inside a quantity.
TEST(MidiFile, EveryTruncationOfAValidFileFailsCleanly) {
    const Bytes whole = header(0, 1, 96) + track(tempo(0, 500000) + quantity(0) +
                                                 Bytes{0xFF, 0x03, 0x03, 'a', 'b', 'c'} + event(0, {0x90, 60, 100}) +
                                                 event(200, {0x80, 60, 0}) + endOfTrack());
    MidiFile f;
    // Shows that the uncut bytes are valid; without this the refusals below could have another
    // cause.
    ASSERT_TRUE(readBytes(f, whole));
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        // The same object is used throughout, so a refusal must not depend on a fresh MidiFile.
        EXPECT_FALSE(readBytes(f, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n))));
    }
}

TEST(MidiFile, ReadRestoresTheByteOrderAndResetsEarlierContent) {
    MidiFile f;
    ASSERT_TRUE(readBytes(f, header(0, 1, 96) + track(event(0, {0x90, 60, 100}) + endOfTrack())));
    // The stream is made here and not by readBytes because its byte order is examined after the
    // read.
    ZV::GP::MemoryStream s;
    Bytes copy = header(0, 1, 96, 7);
    s.memoryStorage().openExternal(ZV::GP::IStorage::ModeRead, copy.data(), copy.size());
    EXPECT_FALSE(f.read(s));
    // The fields of the file are big-endian, and this read was refused, so the order has to be put
    // back on the failure path too.
    EXPECT_EQ(s.getByteOrder(), ZV::GP::Stream::LittleEndian);
    EXPECT_TRUE(f.tracks.empty());
    // Both headers carry division 96, so 240000 can come from neither: the refused read has put
    // the field back to its starting value.
    EXPECT_EQ(f.division, 240000u);
}
