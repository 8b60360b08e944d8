#include "Sound/AutomationParameters_SOUND.h"

#include <bit>

#include "FrameIO_SOUND.h"

namespace ZV::SOUND {

AutomationParameter::AutomationParameter()
    : valueA(std::bit_cast<float>(0x00800000u)),
      valueB(std::bit_cast<float>(0x7F7FFFFFu)),
      valueC(std::bit_cast<float>(0x00800000u))
{
}

// The floats go through their bit patterns so that no value is converted.
bool AutomationParameter::write(GP::Stream& stream) const
{
    stream.writeUInt32(1);
    stream.writeWideString(textA);
    stream.writeWideString(textB);
    stream.writeUInt32(std::bit_cast<uint32_t>(valueA));
    stream.writeUInt32(std::bit_cast<uint32_t>(valueB));
    stream.writeUInt32(std::bit_cast<uint32_t>(valueC));
    return true;
}

bool AutomationParameter::read(GP::Stream& stream)
{
    if (stream.readUInt32() != 1 || !stream.isGood())
        return false;
    textA = stream.readWideString();
    textB = stream.readWideString();
    valueA = std::bit_cast<float>(stream.readUInt32());
    valueB = std::bit_cast<float>(stream.readUInt32());
    valueC = std::bit_cast<float>(stream.readUInt32());
    return stream.isGood();
}

const std::u16string& AutomationParameters::getTypeName() const
{
    static const std::u16string name(u"AutomationParameters");
    return name;
}

bool AutomationParameters::isKindOf(uint32_t classId, uint32_t magic) const
{
    return (classId == kClassId && magic == kMagicZVSD) || Item::isKindOf(classId, magic);
}

ItemPtr AutomationParameters::clone() const
{
    return ItemPtr(new AutomationParameters(*this));
}

Result AutomationParameters::writeFrames(GP::Stream& stream, WriteContext& context) const
{
    ItemFrameWriterT<AutomationParameters> frame(stream, kMagicZVSD, kClassId);
    Result r = Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeUInt32(uint32_t(parameters_.size()));
    for (const AutomationParameter& p : parameters_)
        p.write(stream);
    return FrameIO::streamResult(stream);
}

Result AutomationParameters::readFrames(GP::Stream& stream, ReadContext& context)
{
    FrameHeader header;
    if (!header.read(stream))
        return Result::FrameHeaderFailed;
    if (!Item::readFrames(stream, context).succeeded())
        return Result::StreamFailed;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    if (version != 1)
        return Result::UnsupportedVersion;
    parameters_.clear();
    const uint32_t n = stream.readUInt32();
    // Records are appended as they are read; a count beyond the data stops
    // at the first record that is not there.
    for (uint32_t i = 0; i < n; ++i) {
        AutomationParameter p;
        if (!p.read(stream))
            return Result::StreamFailed;
        parameters_.push_back(std::move(p));
    }
    return FrameIO::streamResult(stream);
}

} // namespace ZV::SOUND
