#pragma once
// Helpers of the item-class tests: the full factory installed for a test,
// whole-item writes and reads over memory, and little-endian field readers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Sound/Context_SOUND.h"
#include "Sound/ItemFactory_SOUND.h"
#include "Sound/Item_SOUND.h"
#include "Sound/RepositoryFactory_SOUND.h"
#include "Sound/TreeIO_SOUND.h"
#include "TestStreams.h"

namespace SoundTest {

// Installs the full factory for the test and puts the previous one back.
class FullFactory : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = ZV::SOUND::getItemFactory();
        ZV::SOUND::setItemFactory(&ZV::SOUND::RepositoryFactory::getInstance());
    }
    void TearDown() override { ZV::SOUND::setItemFactory(saved_); }

private:
    ZV::SOUND::ItemFactory* saved_ = nullptr;
};

inline Bytes writeTree(ZV::SOUND::Item& item, ZV::SOUND::Result expected = ZV::SOUND::Result::Ok)
{
    auto s = writable();
    ZV::SOUND::WriteContext context;
    EXPECT_EQ(ZV::SOUND::writeItem(item, *s, context).code, expected.code);
    return written(*s);
}

inline ZV::SOUND::Result readTree(ZV::SOUND::Item& item, const Bytes& bytes)
{
    Reader r(bytes);
    ZV::SOUND::ReadContext context;
    return ZV::SOUND::readItem(item, r.stream, context);
}

inline uint32_t le32(const Bytes& b, size_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}

inline uint64_t le64(const Bytes& b, size_t at)
{
    return uint64_t(le32(b, at)) | uint64_t(le32(b, at + 4)) << 32;
}

inline void wide(Bytes& b, const std::u16string& s)
{
    u32(b, uint32_t(s.size()));
    for (char16_t c : s) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
}

inline void f32(Bytes& b, uint32_t bits) { u32(b, bits); }

// Bytes from offset on (past the item header and its GUID: 40).
inline Bytes from(const Bytes& b, size_t offset)
{
    return Bytes(b.begin() + long(offset), b.end());
}

} // namespace SoundTest
