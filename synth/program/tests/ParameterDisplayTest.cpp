// Display texts of the effect parameters.

#include "EditBufferFakes.h"
#include "ParameterDisplay.h"

namespace {

// A global index, the raw value stored there and the exact text expected, padding included.
struct Sample {
    int32_t index;
    float value;
    const char* text;
};

class ParameterDisplayTest : public EditBufferTest {
protected:
    // The text starts out as the given one, so a test can tell an index that writes nothing from
    // one that writes an empty text.
    std::string textOf(int32_t index, float value, const char* before = "")
    {
        // The value goes into the array unclamped and without an index check. Indices such as -1
        // and 500 must therefore call parameterDisplayText directly, as the test further down
        // does.
        buffer->globals[index] = value;
        std::string out = before;
        parameterDisplayText(*buffer, index, out);
        return out;
    }
};

TEST_F(ParameterDisplayTest, TextsOfTheStoredValue)
{
    make();
    // The decibel texts are linear, -20 + 40 * value, so 0.75 gives +10. The frequencies are
    // exponential: 0.5 on index 57 shows 632.5 Hz, the geometric middle of 20 and 20000.
    const Sample samples[] = {
        {52, 0.5f, "+0 dB"},         {52, 0.0f, "-20 dB"},       {52, 1.0f, "+20 dB"},     {61, 0.75f, "+10 dB"},
        {76, 0.5f, " 50% Wet"},      {119, 1.0f, "100% Wet"},    {97, 0.0f, "  0% Wet"},
        {37, 0.5f, " 50"},           {110, 0.07f, "  7"},        {71, 3.0f, "  3"},        {108, -12.0f, "-12"},
        {57, 0.0f, "20.0 Hz"},       {57, 0.5f, "632.5 Hz"},     {57, 1.0f, "20000.2 Hz"}, {60, 1.0f, "20000.2 Hz"},
        {53, 1.0f, "10000.2 Hz"},    {51, 0.0f, "40.0 Hz"},
        {59, 0.0f, "0.1"},           {62, 1.0f, "6.0"},
    };
    for (const Sample& s : samples)
        EXPECT_EQ(textOf(s.index, s.value), s.text) << s.index << " = " << s.value;
}

TEST_F(ParameterDisplayTest, DelayTimeInMillisecondsOrAsANoteValue)
{
    make();
    buffer->globals[109] = 0.0f;
    // Linear from 10 to 2000 ms: 10 + 1990 * 0.5 = 1005.
    const Sample free[] = {{103, 0.0f, "  10 ms"}, {103, 0.5f, "1005 ms"}, {103, 1.0f, "2000 ms"}};
    for (const Sample& s : free)
        EXPECT_EQ(textOf(s.index, s.value), s.text) << s.value;

    buffer->globals[109] = 1.0f;
    // The expected names fit a whole note of 2000 ms. 0.2462 is about 500 ms, a quarter; 0.3719
    // about 750 ms, a dotted quarter; 0.1625 about 333 ms, a quarter triplet. Other values take a
    // note close by, so 1005 ms reads 1/2.
    const Sample synced[] = {
        {103, 0.2462f, "1/4"},   {103, 0.3719f, "1/4."}, {103, 0.1625f, "1/4T"}, {103, 0.5f, "1/2"},
        {103, 1.0f, "1/1"},      {103, 0.0f, "1/128T"},  {103, 0.0578f, "1/16"}, {103, 0.0421f, "1/32."},
    };
    for (const Sample& s : synced)
        EXPECT_EQ(textOf(s.index, s.value), s.text) << s.value;
}

TEST_F(ParameterDisplayTest, DelayEffectTime)
{
    make();
    buffer->globals[122] = 0.0f;
    EXPECT_EQ(textOf(111, 0.0f), "   5 ms");
    EXPECT_EQ(textOf(111, 100.0f), "1613 ms");
    buffer->globals[122] = 1.0f;
    // Note values stepped through by the stored value: 3/512 s (a dotted
    // 1/512), a dotted half and the whole note.
    EXPECT_EQ(textOf(111, 1.0f), "1/512.");
    EXPECT_EQ(textOf(111, 100.0f), "1/1");
    EXPECT_EQ(textOf(111, 97.0f), "1/2.");
}

TEST_F(ParameterDisplayTest, RatesComeFromTheEngine)
{
    make();
    EXPECT_EQ(textOf(70, 0.3f), "phaser");
    EXPECT_EQ(textOf(80, 0.3f), "flanger");
    EXPECT_EQ(textOf(89, 0.3f), "tremolo");
}

TEST_F(ParameterDisplayTest, SwitchesAndOtherIndicesKeepTheGivenText)
{
    make();
    for (int32_t index : {0, 36, 41, 45, 50, 64, 69, 79, 104, 107, 109, 117, 118, 121, 122, 137})
        EXPECT_EQ(textOf(index, 1.0f, "kept"), "kept") << index;
    std::string out = "kept";
    parameterDisplayText(*buffer, -1, out);
    EXPECT_EQ(out, "kept");
    parameterDisplayText(*buffer, 500, out);
    EXPECT_EQ(out, "kept");
}

TEST(DisplayExpLookup, InterpolatesTheTable)
{
    EXPECT_EQ(displayExpLookup(1200.0f), 1.0f);
    EXPECT_EQ(displayExpLookup(-1.0f), 0.0f);
    // The value doubles every 60 units from 1 at 1200, so 2400 gives 2 to the power of 20. Inputs
    // above that stay at this end value.
    EXPECT_EQ(displayExpLookup(2400.0f), 1048576.0f);
    EXPECT_EQ(displayExpLookup(9000.0f), 1048576.0f);
    EXPECT_NEAR(displayExpLookup(1260.0f), 2.0f, 1e-6f);
    // Five units make a semitone. Key 69 lands on 1726.88, which is 8.78 octaves above 1200, or
    // 440 Hz.
    EXPECT_NEAR(displayExpLookup(5.0f * 69.0f + 1381.8816f), 440.0f, 0.01f);
}

} // namespace
