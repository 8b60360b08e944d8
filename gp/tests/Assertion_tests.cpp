/*
 * Checks the three ways a failed assertion can end, and the message boxes and library caption used
 * to report it. In throw mode the failure arrives as an exception that carries the source
 * position; otherwise it is reported and the process exits with code 1. The exit cases are death
 * tests: their statements run in a child process, so the hooks, sinks and captions set there do
 * not reach the other tests. The message box tests use a recording sink that supplies the button
 * presses and keeps each request for inspection.
 */
#include "System/Assertion_GP.h"
#include "System/LibraryIdentity_GP.h"
#include "System/MessageBox_GP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using namespace ZV::GP;

namespace {

// Switches the mode back when the scope ends, also when an exception leaves it; otherwise later
// tests would get an exception where they expect an exit.
struct ThrowMode {
    ThrowMode() { Assertion::throwsExceptions = true; }
    ~ThrowMode() { Assertion::throwsExceptions = false; }
};

} // namespace

TEST(Assertion, ExceptionTextWithAndWithoutMessage)
{
    EXPECT_STREQ(Assertion::exception("Form_ZGL.cpp", 42, "Invalid Form resource version!").what(),
                 "Assertion in Form_ZGL.cpp:42 Invalid Form resource version!");
    // Without a message the text ends right after the line number, with no trailing space.
    EXPECT_STREQ(Assertion::exception("Init_GP.cpp", 7, nullptr).what(), "Assertion in Init_GP.cpp:7");
}

TEST(Assertion, ExceptionTextIsCutToItsBuffer)
{
    std::string longMessage(3000, 'm');
    Assertion::exception e("f.cpp", 1, longMessage.c_str());
    // 3000 characters are cut so that 1023 remain, which makes 1024 with the terminator.
    EXPECT_EQ(std::strlen(e.what()), 1023u);
}

TEST(Assertion, TextsOfTwoLiveExceptionsStayApart)
{
    Assertion::exception first("a.cpp", 1, "first");
    // Fetched before the second exception exists: a text buffer shared between exceptions would be
    // overwritten by the next one and fail the comparison below.
    const char* firstText = first.what();
    Assertion::exception second("b.cpp", 2, "second");
    (void)second.what();
    EXPECT_STREQ(firstText, "Assertion in a.cpp:1 first");

    // The same from two threads at once.
    auto check = [](const char* message, const char* expected, bool* ok) {
        *ok = true;
        for (int i = 0; i < 2000; ++i) {
            Assertion::exception e("t.cpp", 3, message);
            if (std::strcmp(e.what(), expected) != 0)
                *ok = false;
        }
    };
    // Each thread writes its own flag, and the flags are read only after the joins, so they need
    // no atomics.
    bool ok1 = false, ok2 = false;
    std::thread t1(check, "one", "Assertion in t.cpp:3 one", &ok1);
    std::thread t2(check, "two", "Assertion in t.cpp:3 two", &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

TEST(Assertion, ThrowModeThrowsWithTheSourcePosition)
{
    ThrowMode mode;
    try {
        Assertion::fail("Stream_GP.cpp", 12, "boom");
        // Reached only if fail came back without throwing.
        FAIL() << "fail returned";
    } catch (const Assertion::exception& e) {
        EXPECT_STREQ(e.file(), "Stream_GP.cpp");
        EXPECT_EQ(e.line(), 12);
        EXPECT_STREQ(e.message(), "boom");
    }
    EXPECT_THROW(ZV_ASSERT(1 + 1 == 3, "arithmetic"), Assertion::exception);
    EXPECT_NO_THROW(ZV_ASSERT(1 + 1 == 2, "arithmetic"));
}

TEST(AssertionDeathTest, ReportsAndEndsWithExitCodeOne)
{
    // Runs the child by starting the test program afresh instead of only forking it, which matters
    // once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Assertion::fail("Init_GP.cpp", 99, "Library version mismatch"), testing::ExitedWithCode(1),
                "Error Init_GP.cpp:99\n\nLibrary version mismatch");
    // With a null message the report stops after the position line; the blank line and the text
    // are left out.
    EXPECT_EXIT(Assertion::fail("Init_GP.cpp", 5, nullptr), testing::ExitedWithCode(1), "Error Init_GP.cpp:5\n");
}

TEST(AssertionDeathTest, ReportGoesThroughTheSinkWithTheLibraryCaption)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child records the box and prints what it saw just before exit.
    static RecordingMessageBoxSink* sink = nullptr;
    // The hook is a lambda without captures, so it reaches the recording sink through the static
    // pointer.
    EXPECT_EXIT(
        {
            RecordingMessageBoxSink recording;
            sink = &recording;
            setMessageBoxSink(&recording);
            setLibraryCaption(u"Orv");
            Assertion::exitHook = [] {
                auto boxes = sink->boxes();
                const auto& box = boxes.at(0);
                // The parent cannot look into the child's memory, so the recorded fields travel as
                // text on stderr, where the expected pattern checks them.
                std::fprintf(stderr, "boxes=%zu assertion=%d buttons=%d icon=%d caption=%s nullform=%d\n",
                             boxes.size(), box.assertion, box.buttons, box.icon,
                             box.caption == u"Orv" ? "Orv" : "?", box.text == u"Error x.cpp:3");
            };
            Assertion::fail("x.cpp", 3, nullptr);
        },
        testing::ExitedWithCode(1), "boxes=1 assertion=1 buttons=0 icon=0 caption=Orv nullform=1");
}

TEST(AssertionDeathTest, HookSeesTheFailureBeforeTheReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern wants the hook's line directly before the report, which proves the order as well
    // as the call.
    EXPECT_EXIT(
        {
            Assertion::failHook = [](const char* file, std::int32_t line, const char* message) {
                std::fprintf(stderr, "hook %s %d %s\n", file, line, message);
            };
            Assertion::fail("y.cpp", 8, "m");
        },
        testing::ExitedWithCode(1), "hook y.cpp 8 m\nError y.cpp:8");
}

TEST(AssertionDeathTest, AThirdConcurrentFailureIsNotReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two reports block in the sink; a third failure must not reach it.
    EXPECT_EXIT(
        {
            struct Blocking : IMessageBoxSink {
                // Counts the boxes that reached the sink; atomic because the failures come from
                // different threads.
                std::atomic<int> shown{0};
                std::int32_t show(const MessageBoxRequest&) override
                {
                    // The first failure gets count 1 and sleeps below. The second gets count 2,
                    // starts the third and waits 300 ms, time enough for a third box to raise the
                    // count to 3 and break the expected "shown=2".
                    if (++shown == 2) {
                        std::thread([] { Assertion::fail("third.cpp", 3, nullptr); }).detach();
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        std::fprintf(stderr, "shown=%d\n", shown.load());
                        std::fflush(stderr);
                        return ResultOK;
                    }
                    // Holds the first report open far longer than the test needs; the second one
                    // returns and ends the process long before.
                    std::this_thread::sleep_for(std::chrono::seconds(30));
                    return ResultOK;
                }
                void beep() override {}
            };
            static Blocking blocking;
            setMessageBoxSink(&blocking);
            std::thread([] { Assertion::fail("first.cpp", 1, nullptr); }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Assertion::fail("second.cpp", 2, nullptr);
        },
        testing::ExitedWithCode(1), "shown=2");
}

// position is the zero-based place of the button that should be preselected.
struct DefaultButtonCase {
    std::int32_t buttons;
    std::int32_t defaultResult;
    std::int32_t position;
};

TEST(MessageBox, DefaultButtonTable)
{
    // Cancel is the third button of Yes/No/Cancel and so has position 2. A result the box has no
    // button for, and the unknown button set 99, both fall back to position 0.
    const DefaultButtonCase cases[] = {
        {ButtonsOK, ResultCancel, 0},
        {ButtonsOKCancel, ResultCancel, 1},          {ButtonsOKCancel, ResultOK, 0},
        {ButtonsYesNo, ResultNo, 1},                 {ButtonsYesNo, ResultNoPreference, 0},
        {ButtonsYesNo, ResultCancel, 0},
        {ButtonsYesNoCancel, ResultNo, 1},           {ButtonsYesNoCancel, ResultCancel, 2},
        {ButtonsYesNoCancel, ResultYes, 0},
        {ButtonsRetryCancel, ResultCancel, 1},       {ButtonsRetryCancel, ResultRetry, 0},
        {ButtonsAbortRetryIgnore, ResultRetry, 1},   {ButtonsAbortRetryIgnore, ResultIgnore, 2},
        {ButtonsAbortRetryIgnore, ResultAbort, 0},
        {99, ResultCancel, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultButtonPosition(c.buttons, c.defaultResult), c.position)
            << "buttons " << c.buttons << " default " << c.defaultResult;
}

TEST(MessageBox, SinkGetsTheNormalisedBoxAndAnswers)
{
    RecordingMessageBoxSink sink;
    ScopedMessageBoxSink scope(sink);
    setLibraryCaption(u"Library");

    sink.pressNext(ResultNo);
    // No preference selects the first button, as the recorded defaultButton of 0 shows below.
    EXPECT_EQ(showMessageBox(u"Save?", ButtonsYesNo, ResultNoPreference, IconQuestion), ResultNo);
    sink.pressNext(42); // a button the box does not know
    // Button set 17 and icon 9 do not exist: the sink is given a plain OK box without an icon, and
    // the unknown answer comes back as OK.
    EXPECT_EQ(showMessageBox(u"Odd", 17, ResultOK, 9, u"Own caption"), ResultOK);
    sink.pressNext(-1); // the box could not be shown
    EXPECT_EQ(showMessageBox(u"Lost", ButtonsRetryCancel, ResultCancel, IconStop), ResultOK);
    beep();

    auto boxes = sink.boxes();
    // Stops the test here if a box is missing, since the lines below index into the list.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, u"Save?");
    EXPECT_EQ(boxes[0].caption, u"Library");
    EXPECT_EQ(boxes[0].buttons, ButtonsYesNo);
    EXPECT_EQ(boxes[0].defaultButton, 0);
    EXPECT_EQ(boxes[0].icon, IconQuestion);
    EXPECT_FALSE(boxes[0].assertion);
    EXPECT_EQ(boxes[1].caption, u"Own caption");
    EXPECT_EQ(boxes[1].buttons, ButtonsOK);
    EXPECT_EQ(boxes[1].icon, IconNone);
    EXPECT_EQ(boxes[2].defaultButton, 1);
    EXPECT_EQ(boxes[2].icon, IconStop);
    EXPECT_EQ(sink.beeps(), 1);
}

// With no sink to show the box, the caption and text go to stderr as UTF-8, and the answer is OK
// even though the box offered only Yes and No.
TEST(MessageBox, WithoutAWindowTheBoxIsPrintedAndAnswersOK)
{
    testing::internal::CaptureStderr();
    const MessageBoxResult result = showMessageBox(u"Overwrite caf\u00E9?", ButtonsYesNo, ResultNo, IconQuestion,
                                                   u"Orv");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, ResultOK);
    EXPECT_EQ(printed, "Orv: Overwrite caf\xC3\xA9?\n");
}

TEST(LibraryIdentity, CaptionIsCutWithoutSplittingASurrogatePair)
{
    std::u16string caption(254, u'c');
    caption += u"\U0001F600"; // units 254 and 255: the pair would need 257 with the terminator
    setLibraryCaption(caption);
    // The first half of the pair alone would still fit, as 254 + 1 + terminator is 256 units, but
    // a lone surrogate is not valid text, so both halves are dropped.
    EXPECT_EQ(std::u16string(libraryCaption), std::u16string(254, u'c'));
    setLibraryCaption(u"");
    EXPECT_EQ(libraryCaption[0], 0);
}
