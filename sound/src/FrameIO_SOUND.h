#pragma once
// The opening every class's frame reader shares: the 20-byte frame header
// (not checked), the base class's frames, then the own payload version.

#include <string>
#include <utility>

#include "Sound/Context_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "Sound/Item_SOUND.h"
#include "Sound/Result_SOUND.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND::FrameIO {

// 3 when the header cannot be read, the base's failing result (or, for the
// classes that report any base failure alike, baseFailure), 8 when the
// version word cannot be read, 6 when it is not 1.
template <class Base, class Self>
Result beginRead(Self& self, GP::Stream& stream, ReadContext& context,
                 uint32_t baseFailure = Result::Ok)
{
    FrameHeader header;
    if (!header.read(stream))
        return Result::FrameHeaderFailed;
    Result r = self.Base::readFrames(stream, context);
    if (!r.succeeded())
        return baseFailure == Result::Ok ? r : Result(baseFailure);
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood())
        return Result::StreamFailed;
    return version == 1 ? Result(Result::Ok) : Result(Result::UnsupportedVersion);
}

// Reads a wide text into out only when the read succeeds.
inline Result readText(GP::Stream& stream, std::u16string& out)
{
    std::u16string text = stream.readWideString();
    if (!stream.isGood())
        return Result::StreamFailed;
    out = std::move(text);
    return Result::Ok;
}

inline Result streamResult(const GP::Stream& stream)
{
    return stream.isGood() ? Result::Ok : Result::StreamFailed;
}

// The frame of the classes over Item whose payload is a name alone.
template <class Self>
Result writeNameFrame(const Self& self, GP::Stream& stream, WriteContext& context,
                      const std::u16string& name)
{
    ItemFrameWriterT<Self> frame(stream, kMagicZVSD, Self::kClassId);
    Result r = self.Item::writeFrames(stream, context);
    if (!r.succeeded())
        return r;
    stream.writeUInt32(1);
    stream.writeWideString(name);
    return streamResult(stream);
}

template <class Self>
Result readNameFrame(Self& self, GP::Stream& stream, ReadContext& context, std::u16string& name)
{
    Result r = beginRead<Item>(self, stream, context);
    if (!r.succeeded())
        return r;
    return readText(stream, name);
}

} // namespace ZV::SOUND::FrameIO
