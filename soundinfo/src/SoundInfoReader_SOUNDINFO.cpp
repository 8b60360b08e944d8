// Sound-info reading of sound-host files and sound containers.

#include "SoundInfo/SoundInfoReader_SOUNDINFO.h"

#include "Sound/Frames_SOUND.h"
#include "Sound/Preset_SOUND.h"
#include "Sound/Repository_SOUND.h"
#include "System/CompressedStorage_GP.h"
#include "System/CompressedStream_GP.h"
#include "System/FilePath_GP.h"
#include "System/FileStream_GP.h"

namespace ZV::SND {
namespace {

using GP::fourCC;

constexpr uint32_t kInfo = fourCC("info");
constexpr uint32_t kSound = fourCC("tsnd");
constexpr uint32_t kEffect = fourCC("tifx");
constexpr uint32_t kMidi = fourCC("tmid");
constexpr uint32_t kSingleSound = fourCC("ssnd");
constexpr uint32_t kGeneric = fourCC("gnrc");

constexpr char kSoundContentType[] = "#ZV#Hullcase#Sound#";
constexpr uint32_t kHighestSoundVersion = 325;
constexpr char kPerformanceContentType[] = "#ZV#Hullcase#Performance#";
constexpr uint32_t kHighestPerformanceVersion = 305;
// The 'info' chunk is a block of its own before this version and holds the
// XML as a block with its header; from it on, bare XML of the raw size.
constexpr uint32_t kInfoFirstRefusedVersion = 305;
// Example: at version 304 a leading 'info' chunk is accepted and read with byte count 0. At 305
// and 306 it must follow another first chunk but is still read with 0. From 307 the raw size is
// passed.
constexpr uint32_t kBareXmlVersion = 307;

// These codes are what callers of readSoundInfos see. The plain integers returned by readDocument
// and readChunks are a separate numbering, and the callers here turn them all into
// kResultUnreadable.
constexpr uint32_t kResultNeither = 3;
constexpr uint32_t kResultCannotOpen = 4;
constexpr uint32_t kResultUnreadable = 5;

// Guards the chunk loop. A stream without storage counts as unusable, as does one whose storage
// has failed or been closed.
bool usable(const GP::Stream& stream)
{
    const GP::IStorage* storage = stream.getStorage();
    return storage && storage->state() != GP::IStorage::StateFailed && storage->state() != GP::IStorage::StateClosed;
}

bool goodOrAtEnd(const GP::Stream& stream)
{
    return stream.isGood();
}

// Restores the reader's link to the walk that ran before, also when an
// exception passes.
class DriverScope {
public:
    // previous_ is taken in the initializer list, before the body points the reader at the new
    // state. The destructor relies on that order to put the old link back.
    DriverScope(ChunkDriverState& state, GP::CompressedStorage& storage, GP::Stream& stream,
                ReaderWriterBase& reader)
        : state_(state), reader_(reader), previous_(reader.driverState)
    {
        state.storage = &storage;
        state.stream = &stream;
        ++state.depth;
        reader.driverState = &state;
    }
    ~DriverScope()
    {
        reader_.driverState = previous_;
        // Walks may nest on one state: depth then goes 1, 2, 1, 0, and the pointers are dropped
        // only when the outermost walk leaves.
        if (--state_.depth <= 0) {
            state_.storage = nullptr;
            state_.stream = nullptr;
        }
    }

private:
    ChunkDriverState& state_;
    ReaderWriterBase& reader_;
    ChunkDriverState* previous_;
};

// Opens a compressed document of one content type and walks its chunks.
int32_t readDocument(SoundInfoReader& reader, const GP::FilePath& path, const char* contentType,
                     uint32_t highestVersion, bool performance)
{
    // Returns 1 if the file does not open as this content type, 2 or 3 for a header that is turned
    // down, and otherwise the result of readChunks, where 3 and 4 are failures too.
    GP::CompressedFileStream stream;
    if (!stream.open(path, GP::IStorage::ModeRead, contentType, highestVersion))
        return 1;
    ChunkDriverState state;
    GP::CompressedStorage& storage = stream.compressedStorage();
    const int32_t header = storage.checkDocumentHeader(state.containerVersion);
    // The byte order comes from the header, so it has to be set before the first word of a chunk
    // is read.
    if (stream.isGood())
        stream.setByteOrder(storage.byteOrder());
    if (header == -4)
        return 2;
    if (header != 1)
        return 3;
    // Must be set before the walk, because accept() looks at it to tell a leading 'info' chunk of
    // a performance from that of a sound.
    if (performance)
        reader.kind = KindPerformanceContainer;
    return readChunks(state, storage, stream, reader);
}

} // namespace

// Versions 0 and 1 take three words in all and version 2 takes four; third is 0 when it is not
// stored. A version of 3 or more is refused after its first word, leaving the other fields
// untouched.
bool readChunkVersionHeader(ChunkVersionHeader& header, GP::Stream& stream)
{
    header.version = stream.readUInt32();
    if (header.version >= 3)
        return false;
    header.first = stream.readUInt32();
    header.second = stream.readUInt32();
    header.third = header.version >= 2 ? stream.readUInt32() : 0;
    return goodOrAtEnd(stream);
}

// Closing tags are the upper-case form of the opening ones. 0 means that the tag opens no block,
// which readChunks takes as having no end to look for.
uint32_t getClosingChunkTag(uint32_t tag)
{
    static constexpr std::pair<uint32_t, uint32_t> kBlocks[] = {
        {fourCC("chan"), fourCC("CHAN")}, {fourCC("clbd"), fourCC("CLBD")}, {fourCC("tifx"), fourCC("TIFX")},
        {fourCC("tmid"), fourCC("TMID")}, {fourCC("tsnd"), fourCC("TSND")}, {fourCC("tsp "), fourCC("TSP ")},
        {fourCC("slot"), fourCC("SLOT")}, {fourCC("ssnd"), fourCC("SSND")},
    };
    for (const auto& [open, close] : kBlocks)
        if (open == tag)
            return close;
    return 0;
}

// Returns 0 on success, 3 if the chunk after the first is not 'info', and 4 if the reader refuses
// or fails. begin() runs only after both entry checks, and each begin() is followed by one
// complete() unless an exception passes.
int32_t readChunks(ChunkDriverState& state, GP::CompressedStorage& storage, GP::Stream& stream,
                   ISoundFileReader& reader)
{
    DriverScope scope(state, storage, stream, reader);
    // Kept before accept(), which may move the storage on to the next chunk; the closing tag is
    // derived from it later.
    const uint32_t first = storage.chunkType();
    if (!reader.accept(first, stream, state.containerVersion))
        return 4;
    // accept() must have used up the first chunk by now. When 'info' itself comes first, accept()
    // reads nothing and it is still current.
    if (storage.chunkType() != kInfo)
        return 3;
    const uint32_t end = first == kInfo ? 0 : getClosingChunkTag(first);
    // Starts at 1 because accept() has already entered the first block. For tsnd, tsnd, TSND, TSND
    // the depth runs 1, 2, 1, 0, so the inner closing tag does not end the walk.
    int32_t depth = 1;
    reader.begin(state.containerVersion);

    int32_t result = 0;
    while (usable(stream) && storage.state() != GP::IStorage::StateEnd) {
        const uint32_t tag = storage.chunkType();
        if (tag == GP::CompressedStorage::kNone)
            break;  // no further chunk: the data has ended
        if (end != 0) {
            if (tag == end) {
                if (--depth == 0) {
                    // Steps over the closing chunk so that the storage stands behind the block
                    // when the walk returns.
                    storage.skipChunk();
                    break;
                }
            } else if (tag == first) {
                ++depth;
            }
        }
        const int32_t answer = reader.handleChunk(tag, stream, storage.chunkRawSize());
        // The reader has consumed the chunk itself. Skipping here as well would lose the one that
        // follows.
        if (answer == ISoundFileReader::ChunkHandled)
            continue;
        if (answer == ISoundFileReader::ChunkSkip) {
            storage.skipChunk();
            if (!usable(stream)) {
                result = 4;
                break;
            }
            continue;
        }
        // Stop is an early but successful end, while an answer other than the three named ones
        // counts as an error.
        result = answer == ISoundFileReader::ChunkStop ? 0 : 4;
        break;
    }
    reader.complete(result == 0);
    return result;
}

// For a stream that is already open. The caller fills state.containerVersion first, since no
// document header is read here and accept() depends on it.
int32_t readChunksFromStream(ChunkDriverState& state, GP::CompressedStream& stream, ISoundFileReader& reader)
{
    return readChunks(state, stream.compressedStorage(), stream, reader);
}

// Sets kind from the first chunk and reads that chunk's leading words, so that 'info' is current
// afterwards. An unknown tag is refused.
bool SoundInfoReader::accept(uint32_t tag, GP::Stream& stream, uint32_t version)
{
    containerVersion = version;
    switch (tag) {
    case kInfo:
        if (version >= kInfoFirstRefusedVersion)
            return false;
        // readDocument presets KindPerformanceContainer for performance documents, and here it
        // becomes KindPerformance. Any other earlier value gives KindSound.
        kind = kind == KindPerformanceContainer ? KindPerformance : KindSound;
        return true;
    case kEffect:
    case kMidi:
        kind = tag == kEffect ? KindEffectSound : KindMidiSound;
        stream.readUInt32();  // a leading word
        stream.readUInt32();  // the effect or MIDI id
        return goodOrAtEnd(stream);
    case kSound: {
        kind = KindSound;
        const uint32_t chunkVersion = stream.readUInt32();
        // The second word is read only for chunk versions above 1. Older chunks get 0 and stay
        // KindSound.
        const uint32_t subKind = chunkVersion > 1 ? stream.readUInt32() : 0;
        if (!goodOrAtEnd(stream))
            return false;
        if (subKind == 1)
            kind = KindPerformance;
        return true;
    }
    // kind is left alone here, so a performance document keeps KindPerformanceContainer, which
    // complete() treats like KindPerformance.
    case kGeneric:
        // A generic first chunk holds nothing for this reader; it is passed
        // so that the 'info' chunk after it becomes current.
        if (driverState && driverState->storage)
            driverState->storage->skipChunk();
        return goodOrAtEnd(stream);
    case kSingleSound: {
        kind = KindSingleSound;
        ChunkVersionHeader header;
        return readChunkVersionHeader(header, stream);
    }
    default:
        return false;
    }
}

// The first 'info' chunk ends the walk whether or not it can be read, so later ones are never
// looked at.
int32_t SoundInfoReader::handleChunk(uint32_t tag, GP::Stream& stream, uint32_t rawSize)
{
    if (tag != kInfo)
        return ChunkSkip;
    const uint32_t byteCount = containerVersion < kBareXmlVersion ? 0 : rawSize;
    return document.read(stream, byteCount) ? ChunkStop : ChunkError;
}

// Adds words derived from the container to the document after it has been read. A failed walk adds
// none.
void SoundInfoReader::complete(bool ok)
{
    if (!ok)
        return;
    switch (kind) {
    case KindPerformance:
    case KindPerformanceContainer:
        document.addAttribute(u"Performance");
        break;
    case KindSound:
    case KindSingleSound:
        document.addAttribute(u"Sound");
        break;
    case KindEffectSound:
        document.addAttribute(u"Sound");
        document.addAttribute(u"Effect");
        break;
    case KindMidiSound:
        document.addAttribute(u"Sound");
        document.addAttribute(u"MIDI");
        break;
    case KindNone:
        break;
    }
}

int32_t readSoundContainer(SoundInfoReader& reader, const GP::FilePath& path)
{
    return readDocument(reader, path, kSoundContentType, kHighestSoundVersion, false);
}

// Any failure of the sound attempt leads to a second one as a performance, with the same reader.
// The code returned is then that of the second attempt.
int32_t readSoundHostFile(SoundInfoReader& reader, const GP::FilePath& path)
{
    if (readSoundContainer(reader, path) == 0)
        return 0;
    return readDocument(reader, path, kPerformanceContentType, kHighestPerformanceVersion, true);
}

bool isSoundHostFileName(const GP::FilePath& path)
{
    std::u16string extension = path.getExtension();
    // Folds ASCII letters only, so "TVX" and "Tvx" both match. The comparison expects an extension
    // without its dot.
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return extension == u"tvx" || extension == u"efxr";
}

SOUND::Result readSoundHostDocuments(const GP::FilePath& path,
                                     std::vector<std::unique_ptr<SoundDocumentInfo>>& documents)
{
    SoundInfoReader reader;
    if (readSoundHostFile(reader, path) != 0)
        return kResultUnreadable;
    // Adds one document per file. On failure the list is left as it was.
    documents.push_back(std::make_unique<SoundDocumentInfo>(reader.document));
    return SOUND::Result::Ok;
}

SOUND::Result readContainerSoundInfos(const GP::FilePath& path, std::vector<std::unique_ptr<SOUND::SoundInfo>>& infos)
{
    SOUND::Repository repository;
    if (!repository.load(path).succeeded())
        return kResultUnreadable;
    SOUND::ItemIterator<SOUND::HPreset> presets;
    repository.presets(presets, -1);
    // Presets without sound info are passed over, so a container with none of them still gives Ok
    // and an empty list.
    for (SOUND::HPreset preset = presets.getCurrent(); preset.isValid(); presets.next(), preset = presets.getCurrent())
        if (const SOUND::SoundInfoItemData* data = repository.getSoundInfo(preset)) {
            auto info = std::make_unique<SOUND::SoundInfo>();
            info->fromItemData(*data);
            infos.push_back(std::move(info));
        }
    return SOUND::Result::Ok;
}

SOUND::Result readSoundInfos(const GP::FilePath& path, std::vector<std::unique_ptr<SOUND::SoundInfo>>& infos)
{
    {
        // The inner block ends the probe's lifetime before the file is opened again for reading.
        // It also lets a file that cannot be opened be told apart from one of the wrong type.
        GP::FileStream probe;
        if (!probe.open(path, GP::IStorage::ModeRead, GP::FileStorage::LockNone))
            return kResultCannotOpen;
    }
    // Results gather here and replace the caller's list only on Ok. After an error infos keeps its
    // old contents; after success they are gone, not added to.
    std::vector<std::unique_ptr<SOUND::SoundInfo>> made;
    SOUND::Result result;
    // The file name decides first: a file with a host extension is never tried as a container,
    // even when its reading fails.
    if (isSoundHostFileName(path)) {
        std::vector<std::unique_ptr<SoundDocumentInfo>> documents;
        result = readSoundHostDocuments(path, documents);
        if (result.code == SOUND::Result::Ok)
            result = convertDocuments(documents, made);
    } else if (SOUND::isContainerFile(path)) {
        result = readContainerSoundInfos(path, made);
    } else {
        return kResultNeither;
    }
    if (result.code == SOUND::Result::Ok)
        infos = std::move(made);
    return result;
}

} // namespace ZV::SND

namespace ZV::SOUND {

// Judges by the item header at the start of the file, not by its name. A missing or unopenable
// file gives false, so callers cannot tell it from another type.
bool isContainerFile(const GP::FilePath& path)
{
    if (!path.exists())
        return false;
    GP::FileStream stream;
    if (!stream.open(path, GP::IStorage::ModeRead, GP::FileStorage::LockNone))
        return false;
    const bool container = peekItemHeader(stream);
    stream.close();
    return container;
}

} // namespace ZV::SOUND
