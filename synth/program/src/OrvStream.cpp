// The legacy text reader.

#include "OrvStream.h"

#include <cstring>
#include <vector>

#include "System/Stream_GP.h"

namespace {

constexpr int32_t kMaxLegacyTextLength = 10000;

// Mac Roman codes of the German letters and their Windows-1252 codes.
constexpr unsigned char kMacGerman[][2] = {
    {0x80, 0xC4}, {0x85, 0xD6}, {0x86, 0xDC}, {0x8A, 0xE4}, {0x9A, 0xF6}, {0x9F, 0xFC}, {0xA7, 0xDF},
};

}  // namespace

void OrvStream::readString(ZV::GP::Stream& stream, std::string& out) {
    const int32_t length = stream.readInt32();
    if (length < 0 || length >= kMaxLegacyTextLength) return;
    // Bytes the stream does not deliver stay zero, so a cut-off text ends
    // where the data ends.
    std::vector<char> bytes(static_cast<std::size_t>(length) + 1, '\0');
    stream.readBytes(bytes.data(), static_cast<std::size_t>(length));
    std::string text(bytes.data(), std::strlen(bytes.data()));
    if (stream.getByteOrder() == ZV::GP::Stream::BigEndian) {
        std::string joined;
        joined.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            joined.push_back(text[i]);
        }
        for (char& c : joined)
            for (const auto& pair : kMacGerman)
                if (static_cast<unsigned char>(c) == pair[0]) {
                    c = static_cast<char>(pair[1]);
                    break;
                }
        text = std::move(joined);
    }
    out = std::move(text);
}
