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
    // Any failure of the Item frame is 8; a wrong payload version leaves the
    // records as they were.
    Result r = FrameIO::beginRead<Item>(*this, stream, context, Result::StreamFailed);
    if (!r.succeeded())
        return r;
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
