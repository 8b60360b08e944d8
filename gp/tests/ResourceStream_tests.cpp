/*
 * Opens resources embedded for the tests and reads them at two levels: through a stream that
 * decodes values, and through the bare storage underneath. The first test reads one record to its
 * end, fails on purpose, then seeks back and reads part of it again. The second fixes which calls
 * succeed, which fail and which leave the storage as it was.
 */
#include "System/ResourceStream_GP.h"

#include <gtest/gtest.h>

using ZV::GP::IStorage;
using ZV::GP::ResourceStorage;
using ZV::GP::ResourceStream;
using ZV::GP::Stream;

TEST(ResourceStream, ReadsAnEmbeddedRecordInBothOrders)
{
    ResourceStream s;
    EXPECT_TRUE(s.isBad()) << "closed until opened";
    ASSERT_TRUE(s.open(nullptr, "record", "blob"));
    EXPECT_EQ(s.resourceStorage().mode(), IStorage::ModeRead);
    EXPECT_EQ(s.readUInt32(), 7u);
    EXPECT_EQ(s.readString(), "abc");
    s.setByteOrder(Stream::BigEndian);
    EXPECT_EQ(s.readUInt32(), 0x01020304u);
    EXPECT_EQ(s.resourceStorage().state(), IStorage::StateEnd);
    s.readUInt8();
    EXPECT_TRUE(s.isBad());

    // An absolute seek clears the failure. Offset 4 skips the first number and lands on the
    // string's count.
    s.resourceStorage().seek64(4, IStorage::SeekBegin);
    EXPECT_TRUE(s.isGood());
    s.setByteOrder(Stream::LittleEndian);
    EXPECT_EQ(s.readString(), "abc");
    s.close();
    EXPECT_EQ(s.resourceStorage().state(), IStorage::StateClosed);
    EXPECT_EQ(s.resourceStorage().tell64(), -1);
}

TEST(ResourceStorage, OpensByIdentifierAndRefusesMissingOnesAndWrites)
{
    ResourceStorage r;
    ASSERT_TRUE(r.open(ZV::Platform::findResourceModule("gp_tests"), 300u, "BLOB"));
    EXPECT_EQ(r.size(), 2u);
    std::uint8_t b[2];
    EXPECT_EQ(r.read(b, 2), 2u);
    EXPECT_EQ(b[1], 6);

    EXPECT_FALSE(r.open(nullptr, 301u, "BLOB"));
    EXPECT_EQ(r.tell64(), 2) << "a failed open changes nothing";
    EXPECT_FALSE(r.open(nullptr, "Record", "OTHER"));

    // Start from 0, so that an ignored relative seek of 1 can be told from one that worked.
    r.seek64(0, IStorage::SeekBegin);
    EXPECT_EQ(r.write(b, 1), 0u);
    EXPECT_EQ(r.state(), IStorage::StateFailed);
    r.seek64(1, IStorage::SeekCurrent);
    EXPECT_EQ(r.tell64(), 0) << "a relative seek is ignored while failed";
    // A seek from the end recovers from the failure: size 2 minus 1 gives position 1.
    r.seek64(-1, IStorage::SeekEnd);
    EXPECT_EQ(r.tell64(), 1);
    EXPECT_TRUE(r.isGood());
}
