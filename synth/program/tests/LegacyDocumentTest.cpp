// Legacy program documents: byte order, program counts, what follows the
// programs, and documents that are cut short or name too many programs.

#include <gtest/gtest.h>

#include "StreamFakes.h"

namespace {

// The defaults describe a complete little-endian document with one program, so each test sets just
// the fields it is about. The version numbers matter most: build() uses them to decide which
// trailing parts exist.
struct Document {
    uint8_t order = 1;               // 1 little-endian, 2 big-endian
    uint32_t documentVersion = 200;
    uint32_t programVersion = 207;
    uint32_t count = 1;              // for version 100: 1 or 128
    int32_t modifiedFlag = 0;        // only with 128 programs
    std::map<int32_t, int32_t> controllers;
    std::string author = "J\xC3\xB6rg";
    int32_t memoryProtect = 1;
    uint8_t hiRes = 1;
};

// Marks each program with global 21 = n (0..32) so that it can be found.
// The fake predecessor reader takes no bytes and sets global 20 to 0.25.
void writeProgram(ZV::GP::Stream& s, const Document& d, int32_t n)
{
    // Up to version 103 the programs belong to the predecessor, whose fake reader takes no bytes,
    // so nothing may be written here or the fields that follow would shift. Such programs carry no
    // mark; tests look for 0.25 in global 20 instead.
    if (d.programVersion <= 103) return;
    OrvProgram p;
    p.globals[21] = static_cast<float>(n);
    p.write(s);
}

// Writes the parts in the order the loader has to consume them. Reserved words are written as
// zeros, and the optional parts hang on the program count and the document version.
std::string build(const Document& d)
{
    ByteWriter w(d.order);
    // The order mark is the same byte twice, so it reads alike in both orders. The length is given
    // explicitly because the literal contains zero bytes.
    w->writeBytes(d.order == 1 ? ":\x01\x01\0\0" : ":\x02\x02\0\0", 5);
    w->writeUInt32(0);
    w->writeUInt32(d.documentVersion);
    w->writeUInt32(0);
    w->writeUInt32(d.programVersion);
    // In version 100 this field is a flag and not a count: 1 stands for a single program and 0 for
    // a full set. A count of 128 is therefore written as 0.
    if (d.programVersion == 100)
        w->writeInt32(d.count == 1 ? 1 : 0);
    else
        w->writeUInt32(d.count);
    if (d.count == 128) w->writeUInt8(0);
    // Bank programs come first, marked with their index modulo 33, so programs 0 to 32 have
    // distinct marks and program 33 starts again at 0.
    if (d.count >= 2)
        for (uint32_t i = 0; i < d.count; ++i) writeProgram(*w, d, static_cast<int32_t>(i % 33));
    // The program for the edit buffer, marked 30. It stands alone in a single-program document and
    // follows the bank programs in larger ones, but a document of exactly 32 programs has none.
    if (d.count == 1 || (d.count >= 2 && d.count != 32)) writeProgram(*w, d, 30);
    if (d.count == 128) w->writeInt32(d.modifiedFlag);
    for (int i = 0; i < 8; ++i) w->writeUInt32(0);
    // There are 128 slots in the stream whatever the map holds; a controller missing from the map
    // is written as -1, which the loader takes as "leave the assignment alone".
    for (int32_t c = 0; c < 128; ++c) w->writeInt32(d.controllers.count(c) ? d.controllers.at(c) : -1);
    for (int i = 0; i < 11; ++i) w->writeUInt32(0);
    w->writeInt32(static_cast<int32_t>(d.author.size()));
    w->writeBytes(d.author.data(), d.author.size());
    w->writeInt32(d.memoryProtect);
    for (int i = 0; i < 5; ++i) w->writeUInt32(0);
    // The tail grows with the document version: above 102 come 21 easy-edit values, each equal to
    // its own index, from 104 the closing program and from 200 the hi-res byte. Version 103 thus
    // has the easy-edit values alone.
    if (d.documentVersion > 102)
        for (int i = 1; i <= 21; ++i) w->writeFloat32(static_cast<float>(i));
    if (d.documentVersion >= 104) writeProgram(*w, d, 31);
    if (d.documentVersion >= 200) w->writeUInt8(d.hiRes);
    return w.bytes();
}

class LegacyDocumentTest : public StreamTest {
protected:
    // What global 21 holds in a fresh program. Comparing a bank slot with it shows that the slot
    // was not loaded.
    const float kInitialMark = OrvProgram().getGlobal(21);
    // Checks on success and on failure alike that the loader hands the stream back in the byte
    // order the caller had set, even though the document may have switched it.
    bool load(const std::string& bytes, int32_t callerOrder = ZV::GP::Stream::LittleEndian)
    {
        ByteReader r(bytes, callerOrder);
        OrvStream stream(&streamOwner);
        const bool ok = stream.loadProgramFile(*r, 0);
        EXPECT_EQ(r->getByteOrder(), callerOrder);
        return ok;
    }
    float bankMark(int32_t i) const { return (*streamOwner.bank)[static_cast<std::size_t>(i)].getGlobal(21); }
};

TEST_F(LegacyDocumentTest, EitherByteOrderReadsEverythingAndRestoresTheCallersOrder)
{
    // The caller's order is the opposite of the document's in both passes, so a loader that
    // ignores the mark or forgets to restore the order fails.
    for (uint8_t order : {1, 2}) {
        make();
        streamOwner.editBuffer = buffer.get();
        streamOwner.midi.assignment.fill(-1);
        streamOwner.midi.assignment[4] = 77;
        streamOwner.midi.assignment[5] = 78;
        Document d;
        d.order = order;
        // Controller 3 is an ordinary assignment. Controllers 4 and 5 must keep the 77 and 78 set
        // above, since -1 and 1094 are not taken over, while 1093 on controller 6 is the highest
        // value accepted.
        d.controllers = {{3, 12}, {4, -1}, {5, 1094}, {6, 1093}};
        ASSERT_TRUE(load(build(d), order == 1 ? 2 : 1)) << int(order);
        // The closing program (31) follows the single one (30).
        EXPECT_EQ(buffer->getGlobal(21), 31.0f);
        EXPECT_TRUE(buffer->isModified());
        EXPECT_EQ(streamOwner.midi.assignment[3], 12);
        EXPECT_EQ(streamOwner.midi.assignment[4], 77);
        EXPECT_EQ(streamOwner.midi.assignment[5], 78);
        EXPECT_EQ(streamOwner.midi.assignment[6], 1093);
        // The author's length counts UTF-8 bytes: five are stored for these four characters.
        EXPECT_EQ(buffer->author, u"Jörg");
        EXPECT_TRUE(streamOwner.memoryProtect);
        EXPECT_EQ(streamOwner.hiRes, 1);
    }
}

TEST_F(LegacyDocumentTest, VersionHundredSingleProgramGoesToTheEditBuffer)
{
    Document d;
    d.programVersion = 100;
    d.documentVersion = 103;  // easy-edit values, no closing program, no hi-res
    ASSERT_TRUE(load(build(d)));
    // This value can come only from the fake predecessor reader, so it shows which reader the
    // version number selected.
    EXPECT_EQ(buffer->getGlobal(20), 0.25f);
    EXPECT_TRUE(buffer->isModified());
    EXPECT_EQ(buffer->getEasyEdit(1), 1.0f);
    EXPECT_EQ(buffer->getEasyEdit(21), 21.0f);
    EXPECT_EQ(streamOwner.hiRes, -1);
}

TEST_F(LegacyDocumentTest, ThirtyTwoProgramsFillTheBankOnly)
{
    // With 32 programs and document version 102 there is neither an edit-buffer program nor a
    // closing one, so the edit buffer has to stay as it was, its modified state included.
    Document d;
    d.count = 32;
    d.documentVersion = 102;
    const float before = buffer->getGlobal(21);
    ASSERT_TRUE(load(build(d)));
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(bankMark(i), static_cast<float>(i)) << i;
    EXPECT_EQ(bankMark(32), kInitialMark);
    EXPECT_EQ(buffer->getGlobal(21), before);
    EXPECT_FALSE(buffer->isModified());
}

TEST_F(LegacyDocumentTest, AllProgramsDocumentTakesItsModifiedFlag)
{
    Document d;
    d.count = 128;
    d.programVersion = 100;  // predecessor programs
    d.documentVersion = 102;
    // A single program leaves the buffer modified, as the tests above show. Here the stored flag
    // decides, and 0 gives an unmodified buffer.
    d.modifiedFlag = 0;
    ASSERT_TRUE(load(build(d)));
    EXPECT_EQ((*streamOwner.bank)[127].getGlobal(20), 0.25f);
    EXPECT_EQ(buffer->getGlobal(20), 0.25f);
    EXPECT_FALSE(buffer->isModified());
}

TEST_F(LegacyDocumentTest, MoreProgramsThanTheBankHoldsAreRefused)
{
    Document d;
    // One more than the 128 accepted above. build() still writes all 129 programs, so the refusal
    // comes from the count and not from missing data, and it must come before the first slot is
    // filled.
    d.count = 129;
    d.documentVersion = 102;
    EXPECT_FALSE(load(build(d)));
    EXPECT_EQ(boxTexts(), std::vector<std::u16string>{
                              u"The file names more programs than the bank holds and couldn't be read."});
    EXPECT_EQ(bankMark(0), kInitialMark);
    EXPECT_EQ(bankMark(127), kInitialMark);
}

TEST_F(LegacyDocumentTest, DocumentsCutShortApplyNothingPastTheCut)
{
    Document d;
    d.controllers = {{3, 12}};
    const std::string whole = build(d);
    // Offsets from the end: inside the controllers, inside the author,
    // inside the easy-edit values, the hi-res byte.
    ByteWriter measure;
    // The program size is measured so that the offsets below follow the program format. This
    // relies on a marked program being as long as a fresh one.
    OrvProgram().write(*measure);
    const std::size_t closing = measure.bytes().size();
    // Behind the controllers: 11 reserved words, the author (length and five
    // bytes), memory protect, 5 reserved words, 21 easy-edit values, the
    // closing program and the hi-res byte.
    const std::size_t afterControllers = whole.size() - (44 + 9 + 4 + 20 + 84 + closing + 1);
    struct Cut {
        const char* what;
        std::size_t keep;
        bool controllersApplied;
    };
    // The first cut leaves 412 of the 512 controller bytes, which is 103 complete values including
    // controller 3. It still must not be applied: the block counts only when read whole. The
    // second keeps the author's length and two of its five bytes, the third 11 of the 21 easy-edit
    // values, and the last drops a single byte.
    const Cut cuts[] = {
        {"in the controllers", afterControllers - 100, false},
        {"in the author", afterControllers + 44 + 6, true},
        {"in the easy-edit values", whole.size() - 1 - closing - 40, true},
        {"before the hi-res byte", whole.size() - 1, true},
    };
    for (const Cut& c : cuts) {
        // The targets are put back before each cut, so that nothing applied in an earlier pass can
        // hide a failure.
        make();
        streamOwner.editBuffer = buffer.get();
        streamOwner.midi.assignment.fill(-1);
        streamOwner.memoryProtect = false;
        streamOwner.hiRes = -1;
        EXPECT_FALSE(load(whole.substr(0, c.keep))) << c.what;
        EXPECT_EQ(streamOwner.midi.assignment[3], c.controllersApplied ? 12 : -1) << c.what;
        EXPECT_EQ(streamOwner.hiRes, -1) << c.what;
    }
}

TEST_F(LegacyDocumentTest, UnknownDocumentsAreRefused)
{
    // 208 is one above the newest program version loaded here. The other cases are a mark of
    // unknown value, a mark whose two bytes disagree and a file that ends inside its five-byte
    // opening.
    Document newer;
    newer.programVersion = 208;
    std::string badMark = build(Document());
    badMark[1] = 0x03;
    badMark[2] = 0x03;
    std::string mixedMark = build(Document());
    mixedMark[2] = 0x02;
    for (const std::string& bytes : {build(newer), badMark, mixedMark, std::string(":\x01\x01", 3)}) {
        EXPECT_FALSE(load(bytes));
        EXPECT_FALSE(buffer->isModified());
    }
}

}  // namespace
