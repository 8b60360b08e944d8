/*
 * Captures log output in a vector and records message boxes, then checks which channels are heard,
 * how a line is built, and when the crash handler reports. Channel mode, channel list, output
 * target and the handler's armed state are all process-wide, so each test leaves them reset. In
 * the log tests a channel name passes the filter first, and only a line that is heard reaches the
 * capturing callback.
 */
#include "System/Log_GP.h"
#include "System/MessageBox_GP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZV::GP;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures nothing and gets the vector through the context pointer. It copies
        // each line, as the view need not outlive the call.
        Log::setOutput(
            [](std::u16string_view line, void* ctx) {
                static_cast<std::vector<std::u16string>*>(ctx)->emplace_back(line);
            },
            &lines);
    }
    void TearDown() override
    {
        // The output is detached first, because the log holds a pointer to lines, which is
        // destroyed with the fixture right after this.
        Log::setOutput(nullptr, nullptr);
        Log::setChannelMode(0);
        Log::clearChannels();
    }
    std::vector<std::u16string> lines;
};

TEST_F(LogTest, FilterTable)
{
    struct Case {
        int mode;
        std::vector<std::string> list;
        const char* channel;
        bool heard;
    };
    // Mode 0 ignores the list and passes "+", null and empty names. Mode 1 also passes listed
    // channels, and mode 2 passes all but unlisted "-" ones. A list entry matches the whole name
    // or a leading part that ends at a dot: "SAH.MIDI" covers "SAH.MIDI.Clock" but not
    // "SAH.MIDIX". Case counts, and an empty entry matches nothing.
    const Case cases[] = {
        {0, {}, "+GP.VolumeInfo.rescanInternal", true},
        {0, {}, "-SAH.MIDI.Clock", false},
        {0, {}, "SAH.MIDI.Clock", false},
        {0, {}, nullptr, true},
        {0, {}, "", true},
        {0, {"SAH"}, "-SAH.MIDI.Clock", false},
        {1, {}, "+GP.VolumeInfo.rescanInternal", true},
        {1, {}, "SAH.MIDI.Clock", false},
        {1, {"SAH.MIDI"}, "-SAH.MIDI.Clock", true},
        {1, {"SAH.MIDI"}, "SAH.MIDI", true},
        {1, {"SAH.MIDI"}, "SAH.MIDIX", false},
        {1, {"sah.midi"}, "SAH.MIDI.Clock", false},
        {1, {""}, "SAH.MIDI", false},
        {2, {}, "SAH.MIDI.Clock", true},
        {2, {}, "-SAH.MIDI.Clock", false},
        {2, {"SAH"}, "-SAH.MIDI.Clock", true},
        {2, {"SAH.MIDI"}, "-SAH.MIDIX", false},
        {2, {"SAH.MIDI.Clock.Extra"}, "-SAH.MIDI.Clock", false},
        {7, {"SAH"}, "SAH.MIDI", false},
    };
    for (const Case& c : cases) {
        // Mode and list are set afresh for each row, so no row depends on the one before it.
        Log::setChannelMode(c.mode);
        Log::clearChannels();
        for (const auto& e : c.list)
            Log::addChannel(e);
        EXPECT_EQ(Log::isChannelEnabled(c.channel), c.heard)
            << "mode " << c.mode << " channel " << (c.channel ? c.channel : "(null)");
    }
}

TEST_F(LogTest, LinesCarryTheNameWithoutItsSign)
{
    Log::write("+GP.VolumeInfo.rescanInternal", u"text");
    Log::write("-SAH.MIDI.Clock", u"unheard");
    Log::write(nullptr, u"bare");
    // The same "-" channel that was dropped above is heard now, since mode 2 passes it once its
    // parent "SAH" is listed.
    Log::setChannelMode(2);
    Log::addChannel("SAH");
    Log::write("-SAH.MIDI.Clock", u"tick \u00e9");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"GP.VolumeInfo.rescanInternal: text\n");
    EXPECT_EQ(lines[1], u"bare\n");
    EXPECT_EQ(lines[2], u"SAH.MIDI.Clock: tick \u00e9\n");
}

TEST_F(LogTest, LongLinesAreWrittenWhole)
{
    const std::u16string text(3000, u'x');
    Log::write("+A", text);
    ASSERT_EQ(lines.size(), 1u);
    // The expected line has 3 + 3000 + 1 characters: the prefix "A: ", the text and the line
    // break. A fixed-size line buffer would cut it.
    EXPECT_EQ(lines[0], u"A: " + text + u"\n");
}

TEST(CrashHandler, FiresOnceAndOnlyWhenArmed)
{
    RecordingMessageBoxSink sink;
    ScopedMessageBoxSink scoped(sink);
    CrashHandler::disarm();
    EXPECT_EQ(CrashHandler::filter(0xC0000005), 0);
    EXPECT_TRUE(sink.boxes().empty());

    CrashHandler::arm(0, u"The program failed.", u"Orv");
    // This code is passed over without using up the single report, so the handler is still armed
    // for the next one.
    EXPECT_EQ(CrashHandler::filter(CrashHandler::kInvalidHandle), 0);
    EXPECT_EQ(CrashHandler::armedState(), CrashHandler::kArmed);
    EXPECT_EQ(CrashHandler::filter(0xC0000005), 0);
    EXPECT_EQ(CrashHandler::armedState(), CrashHandler::kFired);
    // The handler has already fired, so this call adds no box and the count below stays at 1.
    EXPECT_EQ(CrashHandler::filter(0xC0000005), 0);
    ASSERT_EQ(sink.boxes().size(), 1u);
    EXPECT_EQ(sink.boxes()[0].text, u"The program failed.");
    EXPECT_EQ(sink.boxes()[0].caption, u"Orv");
    CrashHandler::disarm();
}

TEST(CrashHandler, NoMemoryDumpIsEverWritten)
{
    RecordingMessageBoxSink sink;
    ScopedMessageBoxSink scoped(sink);
    EXPECT_FALSE(CrashHandler::writeMinidump(u"/tmp/orv-small.dmp", 1));
    EXPECT_FALSE(CrashHandler::writeMinidump(u"/tmp/orv-full.dmp", 2));
    EXPECT_FALSE(CrashHandler::writeMinidump(u"/tmp/orv.dmp", 3));
    CrashHandler::arm(CrashHandler::kDumpSmall | CrashHandler::kDumpFull, u"x", u"y");
    // The report box still shows when the dump cannot be written.
    EXPECT_FALSE(CrashHandler::writeDumpsAndReport());
    EXPECT_EQ(sink.boxes().size(), 1u);
    CrashHandler::disarm();
}

} // namespace
