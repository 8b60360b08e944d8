/*
 * Exercises reading and writing of the OrvProgram stream, together with the legacy text format and
 * the arpeggiator pattern block. Bytes come either from OrvProgram::write or from OldWriter, which
 * lays out a stream of a chosen version by hand; readProgram feeds them back, and
 * expectSameStoredSound compares only what the format carries over. makeDistinct fills a program
 * with values unlike the initial sound, so that a skipped or shifted value shows up. The error
 * tests also record message boxes and check that a refused or cut-off stream leaves the target as
 * it was.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "OrvProgram.h"
#include "OrvStream.h"
#include "System/MemoryStream_GP.h"
#include "System/MessageBox_GP.h"
#include "System/Stream_GP.h"
#include "System/String_GP.h"

namespace {

using ZV::GP::IStorage;
using ZV::GP::MemoryStream;
using ZV::GP::Stream;

// A growing memory stream that can be read back from the start.
struct Buffer {
    MemoryStream stream;
    explicit Buffer(int32_t order = Stream::LittleEndian) {
        stream.memoryStorage().open(IStorage::ModeReadWrite, 0, 4096);
        stream.setByteOrder(order);
    }
    // Copies up to the current position, not the capacity, so call it right after writing, while
    // the position still marks the end of the data.
    std::vector<uint8_t> bytes() {
        const auto* d = stream.memoryStorage().data();
        return std::vector<uint8_t>(d, d + stream.memoryStorage().position());
    }
};

// Reads bytes through a fresh stream in byte order 1.
bool readProgram(OrvProgram& p, std::vector<uint8_t> bytes) {
    // The byte order is not set to match the data: the tests pass big-endian bytes through here
    // too, so the reader has to find the order from the magic word. The by-value vector outlives
    // the stream that points into it.
    MemoryStream in;
    in.memoryStorage().openExternal(IStorage::ModeRead, bytes.data(), bytes.size());
    return p.read(in);
}

// Writes a program stream of an older version from the members as they stand
// (the values are taken as the raw stored values of that version).
struct OldWriter {
    // The defaults describe the current format. Changing version alone also changes the layout
    // that write() produces, through the version checks there.
    uint32_t version = 207;
    uint32_t count = 9148;
    int envelopeCount = -1;  // overrides the count byte of kind 0, position 0
    std::vector<uint8_t> write(const OrvProgram& p) {
        Buffer b;
        Stream& s = b.stream;
        s.writeUInt32(OrvProgram::kStreamMagic);
        s.writeUInt32(version);
        s.writeUInt32(count);
        // Before 202 the header is followed by the legacy texts, each a byte count and its bytes
        // without a terminator, and one legacy value. From 202 on the corner names take their
        // place.
        if (version < 202) {
            for (const std::string& t : p.legacyTexts) {
                s.writeInt32(static_cast<int32_t>(t.size()));
                s.writeBytes(t.data(), t.size());
            }
            s.writeUInt32(static_cast<uint32_t>(p.legacyValue));
        } else {
            for (const auto& name : p.cornerNames) s.writeString(ZV::GP::String::toUtf8(name));
        }
        for (int32_t i = 0; i < kGlobalCount; ++i) {
            // Globals 11 and 12 are left out in every version, and 43 exists only from 204 on.
            // Reader and writer must skip the same ones, or each later float lands one index off.
            if (i == 11 || i == 12 || (version < 204 && i == 43)) continue;
            s.writeFloat32(p.globals[i]);
        }
        // Corner is the outer loop, so the stream holds the whole sound of corner 0 first,
        // although the array is indexed by parameter first.
        for (int32_t c = 0; c < 4; ++c)
            for (int32_t k = 0; k < kSoundCount; ++k) s.writeFloat32(p.sound[k][c]);
        // The cast goes through int because converting a negative float straight to an unsigned
        // type is undefined; this way -1 becomes 255.
        for (int32_t r = 0; r < kOperatorRowCount; ++r)
            for (int32_t o = 0; o < 9; ++o) s.writeUInt8(static_cast<uint8_t>(static_cast<int>(p.operatorRows[r][o])));
        // Rows 0 and 2 go out as bytes, rows 3 and 4 as floats. Row 1, the output level, is
        // skipped on purpose because it is not part of the stored sound.
        for (int32_t c = 0; c < 4; ++c) {
            for (int32_t o = 0; o < 9; ++o) s.writeUInt8(static_cast<uint8_t>(static_cast<int>(p.operatorCornerRows[0][o][c])));
            for (int32_t o = 0; o < 9; ++o) s.writeUInt8(static_cast<uint8_t>(static_cast<int>(p.operatorCornerRows[2][o][c])));
            for (int32_t o = 0; o < 9; ++o) s.writeFloat32(p.operatorCornerRows[3][o][c]);
            for (int32_t o = 0; o < 9; ++o) s.writeFloat32(p.operatorCornerRows[4][o][c]);
        }
        for (int32_t kind = 0; kind < 3; ++kind)
            for (int32_t o = 0; o < 9; ++o) {
                // Operator row 3 holds the index of the last breakpoint, so n + 1 values follow
                // the count byte: a 2 is followed by three floats. The count is repeated for each
                // kind of curve.
                int n = static_cast<int>(p.operatorRows[3][o]);
                if (kind == 0 && o == 0 && envelopeCount >= 0) n = envelopeCount;
                s.writeUInt8(static_cast<uint8_t>(n));
                // Past the 32 real entries a filler is written instead of reading beyond the
                // array. It is a conspicuous number, so it is easy to spot if the reader ever
                // stores one.
                for (int i = 0; i <= n; ++i) s.writeFloat32(i < 32 ? p.envelopes[kind][o][i] : 12345.0f);
            }
        // Key scaling exists for eight operators, not nine as with the envelopes.
        for (int32_t kind = 0; kind < 3; ++kind)
            for (int32_t o = 0; o < 8; ++o) {
                // The curve ends at the first key of kind 0 that reaches 127, and that length is
                // used for the other two kinds as well. Without such a key all 32 points are
                // written.
                int n = 31;
                for (int i = 0; i < 32; ++i)
                    if (p.keyScaling[0][o][i] >= 127) {
                        n = i;
                        break;
                    }
                s.writeUInt8(static_cast<uint8_t>(n));
                for (int i = 0; i <= n; ++i) s.writeFloat32(p.keyScaling[kind][o][i]);
            }
        // Signed cells are stored as their two's complement byte, so -120 goes out as 136.
        for (const auto& row : p.fmMatrix)
            for (const auto& cell : row)
                for (int8_t v : cell) s.writeUInt8(static_cast<uint8_t>(v));
        for (int8_t v : p.microtuning) s.writeUInt8(static_cast<uint8_t>(v));
        // Unlinked entries of -1 are written as 255 and have to come back as -1.
        if (version >= 206)
            for (int32_t v : p.linkTable) s.writeUInt8(static_cast<uint8_t>(v));
        if (version >= 201) p.arpeggiatorData->write(s);
        // Index 0 is not in the stream, so 21 floats are written.
        if (version >= 207)
            for (int32_t i = 1; i < 22; ++i) s.writeFloat32(p.easyEdit[i]);
        return b.bytes();
    }
};

// A value inside the parameter's range, spread by `salt`; whole numbers for
// values the stream stores as bytes.
float pick(const ParameterAddress& a, int salt, bool whole = false) {
    ParameterInfo info;
    // Addresses without range information still get a varying value, from 0 to 6.
    if (!a.getInfo(info)) return static_cast<float>(salt % 7);
    // Picks one of five evenly spaced points including both limits: with a range of 0 to 100, salt
    // 3 gives 75 and salt 4 gives 100.
    const float v = info.minimum + (info.maximum - info.minimum) * static_cast<float>(salt % 5) / 4.0f;
    // A fraction would be lost in a byte and the later comparison would fail, so 7.75 is cut to 7
    // here.
    return whole ? std::trunc(v) : v;
}

// A program that differs from the initial sound almost everywhere, with every
// value inside its range.
void makeDistinct(OrvProgram& p) {
    // The character outside ASCII makes the names depend on a correct UTF-8 conversion in both
    // directions.
    p.cornerNames = {u"Bright \u00FC", u"Dark", u"Soft", u"Hard"};
    for (int32_t i = 0; i < kGlobalCount; ++i) p.globals[i] = pick({kGroupGlobal, i, 0, 0, -1}, i + 1);
    // Sound parameters are addressed from 138 up, while the array starts at 0.
    for (int32_t k = 0; k < kSoundCount; ++k)
        for (int32_t c = 0; c < 4; ++c) p.sound[k][c] = pick({kGroupSound, 138 + k, 0, 0, c}, k + c + 1);
    for (int32_t r = 0; r < kOperatorRowCount; ++r)
        for (int32_t o = 0; o < 9; ++o) p.operatorRows[r][o] = pick({kGroupOperator, r, o, 0, -1}, r + o + 1, true);
    // Must follow the loop above, which fills row 3 too. The last breakpoints run from 2 to 10, so
    // each operator stores a curve of a different length.
    for (int32_t o = 0; o < 9; ++o) p.operatorRows[3][o] = static_cast<float>(2 + o);
    // Row 1 stays at its default because the stream does not carry it.
    for (int32_t o = 0; o < 9; ++o)
        for (int32_t c = 0; c < 4; ++c) {
            p.operatorCornerRows[0][o][c] = static_cast<float>((o + c) % 2);
            p.operatorCornerRows[2][o][c] = static_cast<float>(o + c);
            p.operatorCornerRows[3][o][c] = 0.5f * static_cast<float>(o + c + 1);
            // For operator 0 this gives -0.0, whose sign the memcmp comparison of the corner rows
            // does notice.
            p.operatorCornerRows[4][o][c] = -3.25f * static_cast<float>(o);
        }
    for (int32_t o = 0; o < 9; ++o)
        for (int32_t b = 0; b < 32; ++b) {
            p.envelopes[0][o][b] = static_cast<float>(10 + b + o);
            p.envelopes[1][o][b] = 0.01f * static_cast<float>(b);
            p.envelopes[2][o][b] = 0.1f + 0.02f * static_cast<float>(b);
        }
    for (int32_t o = 0; o < 8; ++o)
        for (int32_t i = 0; i < 32; ++i) {
            // Keys rise by 20 and are held at 126, so no point reaches 127 before the intended
            // end. Operator 7 gets 0, 20 and so on up to 120, then 126 four times.
            p.keyScaling[0][o][i] = i <= o + 3 ? static_cast<float>(i * 20 > 126 ? 126 : i * 20) : 0.0f;
            p.keyScaling[1][o][i] = -static_cast<float>(i);
            p.keyScaling[2][o][i] = 0.3f;
        }
    // Places the end key after the fill, giving curves of 5 points for operator 0 up to 12 for
    // operator 7.
    for (int32_t o = 0; o < 8; ++o) p.keyScaling[0][o][o + 4] = 127.0f;
    // The remainder keeps the cells within 0 to 89, inside the limits the reader applies.
    for (int32_t s = 0; s < 11; ++s)
        for (int32_t d = 0; d < 11; ++d)
            for (int32_t c = 0; c < 4; ++c) p.fmMatrix[s][d][c] = static_cast<int8_t>((s * 11 + d + c) % 90);
    for (int32_t n = 0; n < 12; ++n) p.microtuning[n] = static_cast<int8_t>(n * 7 - 40);
    for (int32_t i = 0; i < 33; ++i) p.linkTable[i] = i % 3 == 0 ? -1 : i % 4;
    p.arpeggiatorData->numSteps = 13;
    p.arpeggiatorData->bpm = 133.5f;
    // A negative value checks that the step fields keep their sign.
    p.arpeggiatorData->steps[5].semitone = -7;
    // Index 0 becomes 4.5 rather than -5.5; the others run upward from -4.5.
    for (int32_t i = 0; i < kEasyEditCount; ++i) p.easyEdit[i] = static_cast<float>(i) - 5.5f + (i == 0 ? 10.0f : 0.0f);
}

// Compares what the stream carries.
void expectSameStoredSound(const OrvProgram& a, const OrvProgram& b) {
    EXPECT_EQ(a.cornerNames, b.cornerNames);
    // Globals 3 and 6 are in the stream, but the reader keeps the target's own values; 11 and 12
    // are not stored at all. Comparing any of them would fail for a correct read.
    for (int32_t i = 0; i < kGlobalCount; ++i)
        if (i != 3 && i != 6 && i != 11 && i != 12) {
            EXPECT_EQ(a.globals[i], b.globals[i]) << "global " << i;
        }
    // memcmp is stricter than ==, as it also tells -0.0 from 0.0.
    EXPECT_EQ(0, std::memcmp(a.sound, b.sound, sizeof(a.sound)));
    EXPECT_EQ(0, std::memcmp(a.operatorRows, b.operatorRows, sizeof(a.operatorRows)));
    for (int32_t r : {0, 2, 3, 4}) EXPECT_EQ(0, std::memcmp(a.operatorCornerRows[r], b.operatorCornerRows[r], sizeof(a.operatorCornerRows[r]))) << r;
    for (int32_t kind = 0; kind < 3; ++kind)
        for (int32_t o = 0; o < 9; ++o) {
            // Points after the last breakpoint are not stored, so the target may hold anything
            // there. The count is taken from a; the operator rows compared above show that b has
            // the same one.
            const int n = static_cast<int>(a.operatorRows[3][o]);
            for (int i = 0; i <= n; ++i) EXPECT_EQ(a.envelopes[kind][o][i], b.envelopes[kind][o][i]);
        }
    for (int32_t kind = 0; kind < 3; ++kind)
        for (int32_t o = 0; o < 8; ++o) {
            // Finds the end of the curve by the same rule as the writer, the first key at 127 or
            // above. Points behind it are not part of the stream.
            int n = 31;
            for (int i = 0; i < 32; ++i)
                if (a.keyScaling[0][o][i] >= 127) {
                    n = i;
                    break;
                }
            for (int i = 0; i <= n; ++i) EXPECT_EQ(a.keyScaling[kind][o][i], b.keyScaling[kind][o][i]) << kind << " " << o << " " << i;
        }
    EXPECT_EQ(0, std::memcmp(a.fmMatrix, b.fmMatrix, sizeof(a.fmMatrix)));
    EXPECT_EQ(0, std::memcmp(a.microtuning, b.microtuning, sizeof(a.microtuning)));
    EXPECT_EQ(0, std::memcmp(a.linkTable, b.linkTable, sizeof(a.linkTable)));
    EXPECT_EQ(*a.arpeggiatorData, *b.arpeggiatorData);
    for (int32_t i = 1; i < kEasyEditCount; ++i) EXPECT_EQ(a.easyEdit[i], b.easyEdit[i]) << "easy " << i;
}

uint32_t wordAt(const std::vector<uint8_t>& b, size_t at, bool bigEndian) {
    // The casts to uint32_t matter: a byte of 0x80 or more shifted by 24 as an int would run into
    // the sign bit. The caller must make sure that four bytes exist at the offset.
    return bigEndian ? (uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3])
                     : (uint32_t(b[at + 3]) << 24 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 1]) << 8 | b[at]);
}

TEST(ProgramStream, InitialSoundWritesTheHeaderAndReadsBackInBothByteOrders) {
    for (int32_t order : {Stream::LittleEndian, Stream::BigEndian}) {
        const bool big = order == Stream::BigEndian;
        OrvProgram source;
        Buffer b(order);
        ASSERT_TRUE(source.write(b.stream));
        const std::vector<uint8_t> bytes = b.bytes();
        // Stops the test before the header bytes are indexed.
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), big ? "OrvE" : "EvrO");
        EXPECT_EQ(wordAt(bytes, 4, big), 207u);
        EXPECT_EQ(wordAt(bytes, 8, big), 9148u);

        // The target starts out different almost everywhere, so a value the reader forgets cannot
        // pass by already being equal.
        OrvProgram target;
        makeDistinct(target);
        // Recognisable values for the four globals that a read must not touch.
        target.globals[3] = 9;
        target.globals[6] = -4;
        target.globals[11] = 33;
        target.globals[12] = 44;
        ASSERT_TRUE(readProgram(target, bytes)) << "order " << order;
        expectSameStoredSound(source, target);
        // The instrument's own globals are kept.
        EXPECT_EQ(target.globals[3], 9.0f);
        EXPECT_EQ(target.globals[6], -4.0f);
        EXPECT_EQ(target.globals[11], 33.0f);
        EXPECT_EQ(target.globals[12], 44.0f);
    }
}

TEST(ProgramStream, EveryStoredValueRoundTrips) {
    OrvProgram source;
    makeDistinct(source);
    for (int32_t order : {Stream::LittleEndian, Stream::BigEndian}) {
        Buffer b(order);
        ASSERT_TRUE(source.write(b.stream));
        // The reverse of the test above: here the target holds the initial sound and the source
        // the unusual values.
        OrvProgram target;
        ASSERT_TRUE(readProgram(target, b.bytes()));
        expectSameStoredSound(source, target);
        // The output level (row 34) is not part of the stored sound.
        EXPECT_EQ(target.getOperatorCorner(34, 5, 0), 80.0f);
    }
}

// One conversion: stored fills a program with raw values, OldWriter writes them in the layout of
// that version, and check looks at what the reader made of them.
struct VersionCase {
    // Becomes part of the test's name through the function at the end of the table, so GoogleTest
    // needs it unique and made of letters, digits or underscores.
    const char* name;
    uint32_t version;
    std::function<void(OrvProgram&)> stored;  // raw values of the old stream
    std::function<void(const OrvProgram&)> check;
};

class ProgramStreamVersions : public testing::TestWithParam<VersionCase> {};

TEST_P(ProgramStreamVersions, Converts) {
    const VersionCase& c = GetParam();
    OrvProgram raw;
    c.stored(raw);
    OldWriter writer;
    writer.version = c.version;
    writer.count = 1234;  // older versions do not check the count
    OrvProgram target;
    // Preset values that show whether the reader keeps, resets or overwrites a section that the
    // old version lacks.
    target.linkTable[0] = 4;
    target.easyEdit[0] = 2.0f;
    target.arpeggiatorData->numSteps = 5;
    ASSERT_TRUE(readProgram(target, writer.write(raw)));
    c.check(target);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramStreamVersions,
    testing::Values(
        VersionCase{"CabinetSizeBefore205", 204,
                    [](OrvProgram& p) {
                        // The stored 0 to 1 becomes -50 to 50, as in 100 * v - 50: 0.5 gives 0, 1
                        // gives 50 and 0 gives -50.
                        p.globals[46] = 0.5f;
                        p.globals[48] = 1.0f;
                        p.globals[72] = 0.0f;
                        p.globals[78] = 0.0f;
                    },
                    [](const OrvProgram& p) {
                        EXPECT_EQ(p.globals[46], 0.0f);
                        EXPECT_EQ(p.globals[48], 50.0f);
                        EXPECT_EQ(p.globals[72], -50.0f);
                        EXPECT_EQ(p.globals[78], 1.0f);  // notches 0 meant 1
                        EXPECT_EQ(p.globals[43], 0.5f);  // TubeAmp volume is there from 204 on
                    }},
        VersionCase{"CabinetSizeFrom205", 205,
                    [](OrvProgram& p) {
                        p.globals[46] = 0.5f;
                        p.globals[78] = 3.0f;
                    },
                    [](const OrvProgram& p) {
                        // The same 0.5 passes unconverted from 205 on.
                        EXPECT_EQ(p.globals[46], 0.5f);
                        EXPECT_EQ(p.globals[78], 3.0f);
                        EXPECT_EQ(p.linkTable[0], 4);  // no link table before 206
                    }},
        VersionCase{"NoTubeAmpVolumeBefore204", 203,
                    [](OrvProgram& p) {
                        p.globals[43] = 0.9f;  // not written: the reader keeps its own
                        // This value directly follows the missing 43, so it arrives intact only if
                        // the reader skips that global instead of consuming a float for it.
                        p.globals[44] = 1.0f;
                    },
                    [](const OrvProgram& p) {
                        EXPECT_EQ(p.globals[43], 0.5f);
                        EXPECT_EQ(p.globals[44], 1.0f);
                    }},
        VersionCase{"WaveformsCountedFromOneBefore203", 202,
                    [](OrvProgram& p) {
                        p.globals[21] = 3.0f;
                        p.globals[29] = 1.0f;
                        // Waveform numbers counted from 1 lose one on reading: 1 becomes 0 and 12
                        // becomes 11.
                        for (int c = 0; c < 4; ++c) p.operatorCornerRows[2][1][c] = 1.0f;
                        p.operatorCornerRows[2][2][0] = 12.0f;
                    },
                    [](const OrvProgram& p) {
                        EXPECT_EQ(p.globals[21], 2.0f);
                        EXPECT_EQ(p.globals[29], 0.0f);
                        EXPECT_EQ(p.getOperatorCorner(35, 1, 3), 0.0f);
                        EXPECT_EQ(p.getOperatorCorner(35, 2, 0), 11.0f);
                    }},
        VersionCase{"WaveformsLimitedFrom203", 203,
                    [](OrvProgram& p) {
                        p.globals[21] = 40.0f;
                        p.globals[29] = 3.0f;
                        // Written as byte 251. Ending at 0 and not at the upper limit shows that
                        // the reader takes the byte as signed before limiting it.
                        p.operatorCornerRows[2][0][0] = -5.0f;
                        p.operatorCornerRows[2][0][1] = 40.0f;
                    },
                    [](const OrvProgram& p) {
                        // The upper limits differ: 32 for this global, 31 for the operator
                        // waveform, both from a stored 40.
                        EXPECT_EQ(p.globals[21], 32.0f);
                        EXPECT_EQ(p.globals[29], 3.0f);
                        EXPECT_EQ(p.getOperatorCorner(35, 0, 0), 0.0f);
                        EXPECT_EQ(p.getOperatorCorner(35, 0, 1), 31.0f);
                    }},
        VersionCase{"LinkTableFrom206", 206,
                    [](OrvProgram& p) {
                        p.linkTable[0] = 2;
                        p.linkTable[1] = -1;
                    },
                    [](const OrvProgram& p) {
                        EXPECT_EQ(p.linkTable[0], 2);
                        EXPECT_EQ(p.linkTable[1], -1);
                        EXPECT_EQ(p.easyEdit[5], 0.0f);  // no easy edit before 207
                    }},
        VersionCase{"NoPatternAndNoEasyEditIn200", 200,
                    [](OrvProgram& p) {
                        p.legacyTexts = {"Brass 1", "comment", ""};
                        p.legacyValue = 0xCAFE;
                        // Version 200 does not write these, so the zeros expected below must come
                        // from a reset in the reader.
                        for (float& v : p.easyEdit) v = 9.0f;
                        p.operatorRows[9][3] = 5.0f;
                    },
                    [](const OrvProgram& p) {
                        // The target had 5 steps before the read; without a stored pattern it must
                        // go back to the default one, not keep its own.
                        EXPECT_EQ(*p.arpeggiatorData, ZV::MIDIArpeggiator_Data{});
                        for (int i = 1; i < kEasyEditCount; ++i) EXPECT_EQ(p.easyEdit[i], 0.0f);
                        EXPECT_EQ(p.easyEdit[0], 2.0f);  // index 0 keeps its value
                        EXPECT_EQ(p.legacyTexts[0], "Brass 1");
                        EXPECT_EQ(p.legacyTexts[1], "comment");
                        EXPECT_EQ(p.legacyValue, 0xCAFEu);
                        EXPECT_EQ(p.cornerNames[0], u"init sound");  // no corner names before 202
                        // The value survives at 200, because it is only forced to -1 in versions
                        // before 102.
                        EXPECT_EQ(p.operatorRows[9][3], 5.0f);
                    }},
        VersionCase{"PitchbendDownForcedBefore102", 101,
                    [](OrvProgram& p) { p.operatorRows[9][3] = 5.0f; },
                    [](const OrvProgram& p) {
                        // The stored 5 of operator 3 is overridden as well.
                        for (int o = 0; o < 9; ++o) EXPECT_EQ(p.operatorRows[9][o], -1.0f);
                    }}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST(ProgramStream, WriteAllCornersSpreadsCornerValues) {
    OrvProgram source;
    // The corners hold 0, 10, 20 and 30. With writeAllCorners set, each value read goes to all
    // four corners, so the last one read, 30 from corner 3, is what remains everywhere.
    for (int c = 0; c < 4; ++c) source.sound[5][c] = 10.0f * static_cast<float>(c);
    Buffer b;
    source.write(b.stream);
    OrvProgram target;
    target.writeAllCorners = true;
    ASSERT_TRUE(readProgram(target, b.bytes()));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(target.sound[5][c], 30.0f);
    // The read must not clear the caller's setting.
    EXPECT_TRUE(target.writeAllCorners);
}

class ProgramStreamErrors : public testing::Test {
protected:
    // Has to be declared before scope, which refers to it: members are destroyed in reverse order,
    // so the redirection ends while the sink still exists.
    ZV::GP::RecordingMessageBoxSink sink;
    ZV::GP::ScopedMessageBoxSink scope{sink};

    // Works because makeDistinct gives the same values each time. It only holds for a target that
    // was filled by makeDistinct and not altered afterwards.
    void expectUnchanged(const OrvProgram& p) {
        OrvProgram reference;
        makeDistinct(reference);
        expectSameStoredSound(reference, p);
    }
};

TEST_F(ProgramStreamErrors, NewerVersionShowsTheMessageAndChangesNothing) {
    OrvProgram raw;
    OldWriter writer;
    // One above the current version; the layout is still that of 207, so only the version number
    // can cause the refusal.
    writer.version = 208;
    OrvProgram target;
    makeDistinct(target);
    EXPECT_FALSE(readProgram(target, writer.write(raw)));
    ASSERT_EQ(sink.boxes().size(), 1u);
    EXPECT_EQ(sink.boxes()[0].text, u"Zevora Orv: Newer file version, please get an update of the Orv!");
    EXPECT_EQ(sink.boxes()[0].buttons, ZV::GP::ButtonsOK);
    EXPECT_EQ(sink.boxes()[0].icon, ZV::GP::IconNone);
    expectUnchanged(target);
}

TEST_F(ProgramStreamErrors, WrongParameterCountAt207) {
    OrvProgram raw;
    OldWriter writer;
    writer.count = 9147;
    OrvProgram target;
    makeDistinct(target);
    EXPECT_FALSE(readProgram(target, writer.write(raw)));
    ASSERT_EQ(sink.boxes().size(), 1u);
    EXPECT_EQ(sink.boxes()[0].text, u"Zevora Orv: Something is wrong with the number of Parameters in the file!");
    expectUnchanged(target);

    // The same wrong count is kept on purpose. The box counted afterwards is the one from the
    // first read.
    writer.version = 206;  // older versions accept any count
    EXPECT_TRUE(readProgram(target, writer.write(raw)));
    EXPECT_EQ(sink.boxes().size(), 1u);
}

TEST_F(ProgramStreamErrors, WrongMagicFailsSilently) {
    OrvProgram raw;
    std::vector<uint8_t> bytes = OldWriter{}.write(raw);
    // The first byte belongs to the magic word, which now matches in neither byte order.
    bytes[0] = 'X';
    OrvProgram target;
    makeDistinct(target);
    EXPECT_FALSE(readProgram(target, bytes));
    EXPECT_TRUE(sink.boxes().empty());
    expectUnchanged(target);
}

TEST_F(ProgramStreamErrors, AStreamEndingEarlyLeavesTheProgramAsItWas) {
    OrvProgram raw;
    const std::vector<uint8_t> bytes = OldWriter{}.write(raw);
    // The cuts fall before the header, one byte short of its 12 bytes, inside the body and one
    // byte before the end. The last one shows that nothing may reach the program until the whole
    // stream has been read.
    for (size_t size : {size_t(0), size_t(11), size_t(100), bytes.size() / 2, bytes.size() - 1}) {
        OrvProgram target;
        makeDistinct(target);
        EXPECT_FALSE(readProgram(target, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size))))
            << size;
        expectUnchanged(target);
    }
    EXPECT_TRUE(sink.boxes().empty());
}

TEST_F(ProgramStreamErrors, ACountByteAbove31IsReadAndDiscarded) {
    OrvProgram raw;
    // The last float of the stream serves as a marker: the nine surplus times take 36 bytes, and
    // if they were not consumed this value would come out wrong.
    raw.easyEdit[21] = 7.0f;
    OldWriter writer;
    writer.envelopeCount = 40;  // 41 times where 32 exist
    OrvProgram target;
    ASSERT_TRUE(readProgram(target, writer.write(raw)));
    EXPECT_EQ(target.envelopes[0][0][31], 100.0f);  // the 32nd time as stored
    EXPECT_EQ(target.envelopes[0][1][0], 1.0f);     // the next curve starts where it should
    EXPECT_EQ(target.envelopes[1][0][0], 1.0f);
    EXPECT_EQ(target.easyEdit[21], 7.0f);           // and the end of the stream lines up
}

TEST_F(ProgramStreamErrors, ValuesAreLimitedToTheirRanges) {
    OrvProgram raw;
    raw.globals[5] = 1000.0f;
    raw.globals[22] = std::numeric_limits<float>::quiet_NaN();
    // OldWriter also uses this as the count byte, so 101 times follow for each kind, 32 real ones
    // and 69 fillers, and the reader has to pass over the surplus.
    raw.operatorRows[3][2] = 100.0f;  // last breakpoint: at most 31
    raw.operatorCornerRows[3][0][0] = 99.0f;
    // The two cells test opposite limits: 120 comes back as 100 and -120 as -99.
    raw.fmMatrix[0][1][0] = 120;
    raw.fmMatrix[0][9][0] = -120;
    raw.microtuning[3] = -128;
    raw.envelopes[0][4][1] = -5.0f;
    raw.envelopes[1][2][1] = std::numeric_limits<float>::infinity();
    // A pattern needs at least one step, so 0 is raised to 1.
    raw.arpeggiatorData->numSteps = 0;
    raw.arpeggiatorData->steps[3].octave = 5;
    OldWriter writer;
    OrvProgram target;
    ASSERT_TRUE(readProgram(target, writer.write(raw)));
    EXPECT_EQ(target.globals[5], 100.0f);
    EXPECT_EQ(target.globals[22], 50.0f);  // no number: the default
    EXPECT_EQ(target.operatorRows[3][2], 31.0f);
    EXPECT_EQ(target.getOperatorCorner(36, 0, 0), 64.0f);
    EXPECT_EQ(target.getFMCell(0, 1, 0), 100.0f);
    EXPECT_EQ(target.getFMCell(0, 9, 0), -99.0f);
    EXPECT_EQ(target.getMicrotuning(3), -99.0f);
    EXPECT_EQ(target.envelopes[0][4][1], 1.0f);
    EXPECT_EQ(target.envelopes[1][2][1], 1.0f);
    EXPECT_EQ(target.arpeggiatorData->numSteps, 1);
    EXPECT_EQ(target.arpeggiatorData->steps[3].octave, 2);
    // The morph seed keeps its default below the minimum.
    EXPECT_EQ(target.globals[136], 0.0f);
}

TEST(ProgramStream, WriterLimitsDamagedCounts) {
    OrvProgram p;
    p.operatorRows[3][0] = 200.0f;  // set without clamp
    // Converting a NaN to an integer is undefined, so the writer has to catch it before forming
    // the count byte.
    p.operatorRows[3][1] = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 32; ++i) p.keyScaling[0][2][i] = 0.0f;  // never reaches the top key
    Buffer b;
    ASSERT_TRUE(p.write(b.stream));
    OrvProgram back;
    // Reading succeeds only if each count byte agrees with the number of values written after it.
    ASSERT_TRUE(readProgram(back, b.bytes()));
    EXPECT_EQ(back.operatorRows[3][0], 31.0f);
    EXPECT_EQ(back.envelopes[0][0][31], p.envelopes[0][0][31]);
    EXPECT_EQ(back.keyScaling[1][2][31], p.keyScaling[1][2][31]);
}

// --- legacy texts --------------------------------------------------------------

std::string readLegacy(std::vector<uint8_t> bytes, int32_t order, std::string initial, int64_t* consumed = nullptr) {
    // initial is the text handed to the reader, so an unchanged return value shows that it was
    // left alone. consumed reports how far the stream advanced.
    MemoryStream in;
    in.memoryStorage().openExternal(IStorage::ModeRead, bytes.data(), bytes.size());
    in.setByteOrder(order);
    OrvStream::readString(in, initial);
    if (consumed) *consumed = in.memoryStorage().tell64();
    return initial;
}

TEST(LegacyTextReader, Cases) {
    int64_t consumed = 0;
    EXPECT_EQ(readLegacy({3, 0, 0, 0, 'a', 'b', 'c'}, 1, "old"), "abc");
    // The zero byte ends the text after "a", yet all five bytes are consumed, 4 + 5 = 9, so that
    // whatever follows is read from the right place.
    EXPECT_EQ(readLegacy({5, 0, 0, 0, 'a', 0, 'b', 'c', 'd'}, 1, "old", &consumed), "a");
    EXPECT_EQ(consumed, 9);
    // In byte order 2 the pair 0x0D 0x0A comes out as 0x0A and some bytes above 0x7F are replaced.
    // The next case shows the same bytes passing unchanged in order 1.
    EXPECT_EQ(readLegacy({0, 0, 0, 4, 0x41, 0x0D, 0x0A, 0x8A}, 2, ""), "\x41\x0A\xE4");
    EXPECT_EQ(readLegacy({4, 0, 0, 0, 0x41, 0x0D, 0x0A, 0x8A}, 1, ""), "\x41\x0D\x0A\x8A");
    // 0x81 has no replacement and passes through as it is.
    EXPECT_EQ(readLegacy({0, 0, 0, 7, 0x80, 0x85, 0x86, 0x9A, 0x9F, 0xA7, 0x81}, 2, ""), "\xC4\xD6\xDC\xF6\xFC\xDF\x81");
    // Lengths outside 0..9999 leave the text and read only the length.
    EXPECT_EQ(readLegacy({0x10, 0x27, 0, 0, 'a'}, 1, "old", &consumed), "old");
    EXPECT_EQ(consumed, 4);
    // Read as a signed number this length is -1.
    EXPECT_EQ(readLegacy({0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 1, "old"), "old");
    // A text cut off by the end of the data ends there.
    EXPECT_EQ(readLegacy({6, 0, 0, 0, 'a', 'b'}, 1, "old"), "ab");
    // Zero is a valid length, so here the old text is cleared instead of kept.
    EXPECT_EQ(readLegacy({0, 0, 0, 0}, 1, "old"), "");
}

// --- arpeggiator pattern block -----------------------------------------------------

TEST(ArpeggiatorPatternStream, DefaultPatternBytes) {
    Buffer b;
    ZV::MIDIArpeggiator_Data pattern;
    EXPECT_TRUE(pattern.write(b.stream));
    const std::vector<uint8_t> bytes = b.bytes();
    // 21 bytes of header, 4 for the tempo, 1 more byte, then 32 steps of 10 bytes: 26 + 320 = 346.
    ASSERT_EQ(bytes.size(), 346u);
    const std::vector<uint8_t> header = {4, 0, 0, 0, 0, 8, 50, 3, 0, 0, 64, 50, 0, 0, 0, 60, 1, 0, 0, 0, 1};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 21), header);
    float bpm = 0;
    // Copied because the offset is not aligned for a float. The bytes are taken in the machine's
    // own order, so this expects a little-endian host.
    std::memcpy(&bpm, &bytes[21], 4);
    EXPECT_EQ(bpm, 120.0f);
    EXPECT_EQ(bytes[25], 0);
    for (int step = 0; step < 32; ++step) {
        const size_t at = 26 + 10 * step;
        EXPECT_EQ(wordAt(bytes, at, false), 2u);
        // Only the first step has its third field set, and the fourth counts 0 to 7 over and over.
        const std::vector<uint8_t> fields = {1, 0, uint8_t(step == 0 ? 1 : 0), uint8_t(step % 8), 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at + 4, bytes.begin() + at + 10), fields) << step;
    }
    ZV::MIDIArpeggiator_Data back;
    // Differs from the default, so the comparison below passes only if the read replaces it.
    back.numSteps = 3;
    MemoryStream in;
    std::vector<uint8_t> copy = bytes;
    in.memoryStorage().openExternal(IStorage::ModeRead, copy.data(), copy.size());
    EXPECT_TRUE(back.read(in));
    EXPECT_EQ(back, pattern);
    EXPECT_EQ(in.memoryStorage().tell64(), 346);
}

TEST(ArpeggiatorPatternStream, OlderVersions) {
    // byteBpm has to fit the version: version 2 stores the tempo in one byte, versions 3 and 4 as
    // a float. The step version is separate from that of the pattern.
    auto patternBytes = [](uint32_t version, uint8_t shuffle, bool byteBpm, uint8_t bpmByte, uint32_t stepVersion, uint8_t note) {
        Buffer b;
        Stream& s = b.stream;
        s.writeUInt32(version);
        for (uint8_t v : {0, 8, 50, 3, 0, 0, 64, 50, 0, 0, 0, 60, 1}) s.writeUInt8(v);
        s.writeUInt8(shuffle);
        for (uint8_t v : {0, 0, 1}) s.writeUInt8(v);
        if (byteBpm)
            s.writeUInt8(bpmByte);
        else
            s.writeFloat32(99.0f);
        s.writeUInt8(0);
        for (int i = 0; i < 32; ++i) {
            s.writeUInt32(stepVersion);
            for (uint8_t v : {uint8_t(1), uint8_t(0), uint8_t(0), note, uint8_t(0), uint8_t(0)}) s.writeUInt8(v);
        }
        return b.bytes();
    };
    auto read = [](std::vector<uint8_t> bytes) {
        ZV::MIDIArpeggiator_Data d;
        MemoryStream in;
        in.memoryStorage().openExternal(IStorage::ModeRead, bytes.data(), bytes.size());
        d.read(in);
        // Checks that the block is consumed exactly. Reading the tempo in the wrong width would
        // end three bytes off.
        EXPECT_EQ(static_cast<size_t>(in.memoryStorage().tell64()), bytes.size());
        return d;
    };
    // Before version 4 shuffle is centred on 50, and 17 either way is the full range: 67 becomes
    // 100 and 33 becomes -100.
    EXPECT_EQ(read(patternBytes(3, 50, false, 0, 2, 0)).shuffle, 0);
    EXPECT_EQ(read(patternBytes(3, 67, false, 0, 2, 0)).shuffle, 100);
    EXPECT_EQ(read(patternBytes(3, 33, false, 0, 2, 0)).shuffle, -100);
    // Version 4 stores a signed byte, so 0xCE is -50 and is taken without conversion.
    EXPECT_EQ(read(patternBytes(4, 0xCE, false, 0, 2, 0)).shuffle, -50);
    EXPECT_EQ(read(patternBytes(3, 50, false, 0, 2, 0)).bpm, 99.0f);
    // A tempo byte of 0xFF does not mean 255 but gives the default of 120; 90 is taken as it
    // stands.
    EXPECT_EQ(read(patternBytes(2, 50, true, 0xFF, 2, 0)).bpm, 120.0f);
    EXPECT_EQ(read(patternBytes(2, 50, true, 90, 2, 0)).bpm, 90.0f);
    // Notes are converted by the step's own version: 12 becomes 2 in version 1 and stays 12 in
    // version 2, although the pattern version is 4 in both cases.
    EXPECT_EQ(read(patternBytes(4, 0, false, 0, 1, 12)).steps[7].note, 2);
    EXPECT_EQ(read(patternBytes(4, 0, false, 0, 2, 12)).steps[7].note, 12);
}

}  // namespace
