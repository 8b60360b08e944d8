// The file service: construction, the legacy text reader and the reader of
// legacy program documents.

#include "OrvStream.h"

#include <array>
#include <cstring>
#include <vector>

#include "OrvEditBuffer.h"
#include "OrvStreamMessages.h"
#include "System/Registry_GP.h"
#include "System/Stream_GP.h"
#include "System/String_GP.h"

namespace {

constexpr int32_t kMaxLegacyTextLength = 10000;
constexpr const char* kControllerFolderSetting = "WorkLastCCAssignDir";
constexpr const char* kSysExFolderSetting = "WorkLastSysExDir";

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

// ---------------------------------------------------------------------------
// Construction

namespace {

void recallFolder(const char* setting, ZV::GP::FilePath& folder)
{
    std::u16string text;
    ZV::GP::Registry::getString(setting, "", text, ZV::GP::Registry::scopeUserOrMachine);
    if (!text.empty()) folder.setDirectory(text, true);
}

void rememberFolder(const char* setting, const ZV::GP::FilePath& folder)
{
    const std::u16string text = folder.toString(true);
    if (!text.empty()) ZV::GP::Registry::setString(setting, text, ZV::GP::Registry::scopeUser);
}

}  // namespace

OrvStream::OrvStream(IOrvStreamOwner* owner) : owner(owner)
{
    recallFolder(kControllerFolderSetting, lastControllerFolder);
    recallFolder(kSysExFolderSetting, lastSysExFolder);
}

OrvStream::~OrvStream()
{
    rememberFolder(kControllerFolderSetting, lastControllerFolder);
    rememberFolder(kSysExFolderSetting, lastSysExFolder);
}

// ---------------------------------------------------------------------------
// Legacy program documents
//
// A document starts with a five-byte mark that gives its byte order, then
// the document version D and the program version P. Programs of version
// above 103 are program streams, older ones predecessor programs. What
// follows the programs (controller assignments, author, memory protect,
// easy-edit values, a closing program, the hi-res mode) depends on D.

namespace {

constexpr int32_t kBankSize = IOrvStreamOwner::kProgramBankSize;
constexpr uint32_t kNewestProgramVersion = 207;
constexpr uint32_t kLastPredecessorVersion = 103;
constexpr int32_t kAutomationIndexLimit = 1094;

// Restores a stream's byte order when the read ends, whichever way.
class ByteOrderGuard {
public:
    explicit ByteOrderGuard(ZV::GP::Stream& s) : stream(s), saved(s.getByteOrder()) {}
    ~ByteOrderGuard() { stream.setByteOrder(saved); }
    ByteOrderGuard(const ByteOrderGuard&) = delete;
    ByteOrderGuard& operator=(const ByteOrderGuard&) = delete;

private:
    ZV::GP::Stream& stream;
    int32_t saved;
};

void skip(ZV::GP::Stream& stream, int32_t words)
{
    for (int32_t i = 0; i < words; ++i) stream.readUInt32();
}

}  // namespace

bool OrvStream::loadProgramFile(ZV::GP::Stream& stream, int32_t flag)
{
    ByteOrderGuard restore(stream);
    uint8_t mark[5] = {};
    stream.readBytes(mark, sizeof mark);
    if (!stream.isGood() || mark[0] != ':' || mark[3] != 0 || mark[4] != 0 || mark[1] != mark[2] ||
        (mark[1] != 1 && mark[1] != 2))
        return false;
    stream.setByteOrder(mark[1] == 1 ? ZV::GP::Stream::LittleEndian : ZV::GP::Stream::BigEndian);

    stream.readUInt32();
    const uint32_t documentVersion = stream.readUInt32();
    stream.readUInt32();
    const uint32_t programVersion = stream.readUInt32();
    if (!stream.isGood() || programVersion > kNewestProgramVersion) return false;

    uint32_t count;
    if (programVersion == 100)
        count = stream.readInt32() != 0 ? 1 : kBankSize;
    else
        count = stream.readUInt32();
    if (!stream.isGood()) return false;
    if (count > static_cast<uint32_t>(kBankSize)) {
        // More bank programs than the bank holds: refuse the document rather
        // than write past the bank.
        showStreamMessage(kTooManyProgramsMessage);
        return false;
    }

    OrvEditBuffer& editBuffer = *owner->getEditBuffer();
    const bool streams = programVersion > kLastPredecessorVersion;
    auto readBankProgram = [&](OrvProgram& program) {
        return streams ? program.read(stream) : editBuffer.getOwner()->readVeyProgram(program, stream, 0);
    };
    auto readEditBuffer = [&] { return streams ? editBuffer.read(stream) : editBuffer.importVeyProgram(stream, 0); };

    bool programsRead = true;
    if (count == 1) {
        programsRead = readEditBuffer();
        editBuffer.setModified(true);
    } else if (count >= 2) {
        if (count == static_cast<uint32_t>(kBankSize)) stream.readUInt8();
        OrvProgram* bank = owner->getProgramBank();
        for (uint32_t i = 0; i < count && programsRead; ++i) programsRead = readBankProgram(bank[i]);
        if (count != 32) {
            if (programsRead) programsRead = readEditBuffer();
            // A failed read leaves the stream anywhere: its flag is not read
            // then, and the edit buffer counts as changed.
            bool modified = true;
            if (programsRead && count == static_cast<uint32_t>(kBankSize)) modified = stream.readInt32() != 0;
            editBuffer.setModified(modified);
        }
    }
    if (!programsRead || !stream.isGood()) return false;

    // From here on every block is read whole and tested before it is
    // applied, so a document cut short changes nothing more.
    skip(stream, 8);
    std::array<int32_t, 128> controllers{};
    for (int32_t& c : controllers) c = stream.readInt32();
    if (!stream.isGood()) return false;
    if (IOrvControllerAssignments* midi = owner->getMidi()) {
        for (int32_t c = 0; c < 128; ++c)
            if (controllers[c] >= 0 && controllers[c] < kAutomationIndexLimit)
                midi->setControllerAssignment(c, controllers[c]);
        midi->rebuildControllerTables();
    }

    skip(stream, 11);
    std::string author;
    readString(stream, author);
    const int32_t memoryProtect = stream.readInt32();
    skip(stream, 5);
    if (!stream.isGood()) return false;
    editBuffer.author = ZV::GP::String::fromUtf8(author);
    owner->setMemoryProtect(memoryProtect != 0);

    bool result = true;
    if (documentVersion > 102) {
        float easyEdit[21];
        for (float& v : easyEdit) v = stream.readFloat32();
        if (!stream.isGood()) return false;
        for (int32_t i = 0; i < 21; ++i) editBuffer.setEasyEdit(i + 1, easyEdit[i], true);
        if (documentVersion == 104)
            result = editBuffer.importVeyProgram(stream, flag);
        else if (documentVersion > 104)
            result = editBuffer.read(stream);
        if (documentVersion >= 200) {
            const uint8_t hiRes = stream.readUInt8();
            if (!stream.isGood()) return false;
            owner->setHiRes(hiRes != 0, false);
        }
    }
    return result;
}
