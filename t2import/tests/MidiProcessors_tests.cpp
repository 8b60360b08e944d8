// The velocity modifier's table and limits.

#include <gtest/gtest.h>

#include <cmath>

#include "MEDIA/MidiProcessors_MEDIA.h"

using ZV::MEDIA::MidiModifier;

TEST(MidiModifier, DefaultIsLinearWithZeroBelowTheInputRange) {
    MidiModifier m;
    EXPECT_EQ(m.velocityTable[0], 0);  // below velocityInLow: velocityOutLow as stored
    // Inside 1..127 the output runs from 1 (0 stands for 1) to 127.
    EXPECT_EQ(m.velocityTable[1], 1);
    EXPECT_EQ(m.velocityTable[127], 127);
    EXPECT_EQ(m.velocityTable[64], 64);
}

TEST(MidiModifier, CurvesAndRanges) {
    struct Case {
        int curve;
        uint32_t inLow, inHigh, outLow, outHigh;
        int velocity, expected;
    };
    // x = (v - inLow) / (inHigh - inLow); out = lo + round((hi - lo) y).
    const Case cases[] = {
        {MidiModifier::kHard1, 1, 127, 0, 127, 64, 48},    // y = 0.375: 1 + round(47.25)
        {MidiModifier::kSoft1, 1, 127, 0, 127, 64, 80},    // y = 0.625: 1 + round(78.75)
        {MidiModifier::kHard4, 1, 127, 0, 127, 126, 113},  // y = 0.8873: 1 + round(111.8)
        {MidiModifier::kSoft4, 1, 127, 0, 127, 1, 1},
        {MidiModifier::kLinear, 20, 100, 10, 110, 60, 60},
        {MidiModifier::kLinear, 20, 100, 10, 110, 10, 10},   // below the range: out low as stored
        {MidiModifier::kLinear, 20, 100, 10, 110, 120, 110}, // above: out high
        {MidiModifier::kLinear, 1, 3, 1, 2, 2, 1},           // 0.5 rounds to even
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        MidiModifier m;
        m.setVelocityOutHigh(c.outHigh);
        m.setVelocityOutLow(c.outLow);
        m.setVelocityInHigh(c.inHigh);
        m.setVelocityInLow(c.inLow);
        m.setCurveType(c.curve);
        EXPECT_EQ(m.velocityTable[c.velocity], c.expected);
    }
}

TEST(MidiModifier, SettersKeepTheRangesOrdered) {
    MidiModifier m;
    m.setVelocityInLow(0);
    EXPECT_EQ(m.velocityInLow, 1u);
    m.setVelocityInLow(200);
    EXPECT_EQ(m.velocityInLow, 126u);
    m.setVelocityInHigh(100);  // not above the low end
    EXPECT_EQ(m.velocityInHigh, 127u);
    m.setVelocityInLow(50);
    m.setVelocityInHigh(1);
    EXPECT_EQ(m.velocityInHigh, 51u);
    m.setVelocityInLow(90);
    EXPECT_EQ(m.velocityInLow, 50u);
    m.setVelocityOutHigh(300);
    EXPECT_EQ(m.velocityOutHigh, 127u);
    m.setCurveType(9);
    EXPECT_EQ(m.curveType, MidiModifier::kLinear);
    EXPECT_STREQ(MidiModifier::curveName(0), "Soft 4");
    EXPECT_STREQ(MidiModifier::curveName(8), "Hard 4");

    m.setTransposition(3);
    EXPECT_EQ(m.transposedWithOffset, 0.0f);
    m.setOffsetLink(true, 0.5f);
    m.setTransposition(-2);
    EXPECT_EQ(m.transposedWithOffset, -1.5f);
}
