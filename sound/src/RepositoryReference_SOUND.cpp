/*
 * Stores a reference to another repository as version word 1, a kind, two wide strings and a
 * product number, and reads them back in the same order, so both sides must change together.
 */
#include "Sound/RepositoryReference_SOUND.h"

#include "PA/VersionNumber_PA.h"
#include "System/Stream_GP.h"
#include "Text_SOUND.h"

namespace ZV::SOUND {

bool RepositoryReference::write(GP::Stream& stream) const
{
    stream.writeUInt32(1);
    stream.writeUInt32(kind);
    stream.writeWideString(text1);
    stream.writeWideString(text2);
    return PA::writeProductNumber(productNumber, stream) && stream.isGood();
}

bool RepositoryReference::read(GP::Stream& stream)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood() || version != 1)
        return false;
    // The fields are collected in a local, so a read that fails halfway leaves this object
    // unchanged.
    RepositoryReference r;
    r.kind = stream.readUInt32();
    r.text1 = stream.readWideString();
    r.text2 = stream.readWideString();
    if (!stream.isGood() || !PA::readProductNumber(r.productNumber, stream) || !stream.isGood())
        return false;
    *this = r;
    return true;
}

std::u16string RepositoryReference::toText() const
{
    std::u16string out = Text::decimal(kind);
    out += u',';
    out += PA::snpidToString(productNumber);
    out += u',';
    out += text1;
    out += u',';
    out += text2;
    return out;
}

} // namespace ZV::SOUND
