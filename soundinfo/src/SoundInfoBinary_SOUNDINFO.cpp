// The binary payload of a container's sound-info item (layout in
// SoundInfo_SOUNDINFO.h).

#include "SoundInfo/SoundInfo_SOUNDINFO.h"

#include "System/Stream_GP.h"

namespace ZV::SOUND {

namespace {

// Sounds filed under this product's own name are instruments, also when an
// older writer left the device type out.
constexpr char16_t productName[] = u"Orv";

void writeTexts(GP::Stream& stream, const auto& texts)
{
    stream.writeUInt32(static_cast<uint32_t>(texts.size()));
    for (const std::u16string& text : texts)
        stream.writeWideString(text);
}

void writePairs(GP::Stream& stream, const std::map<std::u16string, std::u16string>& pairs)
{
    stream.writeUInt32(static_cast<uint32_t>(pairs.size()));
    for (const auto& [key, value] : pairs) {
        stream.writeWideString(key);
        stream.writeWideString(value);
    }
}

// Counts are trusted only as far as the data goes: a damaged count ends the
// loop as soon as the stream runs dry instead of spinning on.
template <class Each>
bool readCounted(GP::Stream& stream, Each each)
{
    const uint32_t count = stream.readUInt32();
    for (uint32_t i = 0; i < count && stream.isGood(); ++i)
        each(i);
    return stream.isGood();
}

} // namespace

Result SoundInfo::writeBinary(GP::Stream& stream, WriteContext&) const
{
    stream.writeUInt32(payloadVersion);
    stream.writeUInt32(majorVersion);
    stream.writeUInt32(minorVersion);
    for (const std::u16string* text : {&name, &author, &vendor, &comment, &icon})
        stream.writeWideString(*text);
    for (uint32_t figure : {numInputs, numOutputs, tempoTenths, cpuUsage, memUsage, loadTime})
        stream.writeUInt32(figure);
    stream.writeInt32(deviceType);
    stream.writeUInt32(1);  // one bank path
    writeTexts(stream, bankPath);
    writeTexts(stream, attributes);
    writePairs(stream, attributeUserSet);
    writePairs(stream, properties);
    return Result::Ok;
}

Result SoundInfo::readBinary(GP::Stream& stream, ReadContext&)
{
    if (stream.readUInt32() != payloadVersion)
        return Result::UnsupportedVersion;

    majorVersion = stream.readUInt32();
    minorVersion = stream.readUInt32();
    for (std::u16string* text : {&name, &author, &vendor, &comment, &icon})
        *text = stream.readWideString();
    for (uint32_t* figure : {&numInputs, &numOutputs, &tempoTenths, &cpuUsage, &memUsage, &loadTime})
        *figure = stream.readUInt32();
    deviceType = stream.readInt32();

    // Only the first bank path is kept, and only its first three levels.
    const bool bankPathsRead = readCounted(stream, [&](uint32_t path) {
        readCounted(stream, [&](uint32_t entry) {
            std::u16string text = stream.readWideString();
            if (path == 0 && entry < 3)
                bankPath.push_back(std::move(text));
        });
    });
    if (!bankPathsRead)
        return Result::StreamFailed;
    if (!bankPath.empty() && bankPath.front() == productName && deviceType == 0)
        deviceType = 1;

    const bool read =
        readCounted(stream, [&](uint32_t) { addAttribute(stream.readWideString()); }) &&
        readCounted(stream, [&](uint32_t) {
            std::u16string word = stream.readWideString();
            std::u16string text = stream.readWideString();
            setAttributeUserSet(word, text);
        }) &&
        readCounted(stream, [&](uint32_t) {
            std::u16string key = stream.readWideString();
            std::u16string value = stream.readWideString();
            if (key.empty())
                return;
            if (value.empty())
                properties.erase(key);
            else
                properties[key] = std::move(value);
        });
    return read ? Result::Ok : Result::StreamFailed;
}

} // namespace ZV::SOUND
