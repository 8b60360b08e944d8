#pragma once
// Which sounds, with which metadata, a file holds: sound-host files and
// sound containers.
//
// A sound-host file ("tvx", "efxr") is a compressed chunked document of the
// content type "#ZV#Hullcase#Sound#" (up to document version 325) or
// "#ZV#Hullcase#Performance#" (up to 305). Its first chunk tells the kind of
// sound ('info', 'tsnd', 'tifx', 'tmid', 'ssnd' or 'gnrc'), its second chunk
// must be 'info' and holds the sound-info XML (an XML block below document
// version 307, bare XML of the chunk's raw size from 307 on). A chunk driver
// walks the chunks and hands each to a reader; a first chunk that opens a
// block ('tsnd' ... 'TSND') ends the walk at its closing tag.
//
// A sound container is recognised by its first item header and read through
// a Repository, one SoundInfo per preset.
//
// Results: 0 success; 3 neither a sound-host file by name nor a container;
// 4 the file cannot be opened; 5 its content cannot be read; 7 a conversion
// failed. Failures leave the caller's list untouched.

#include "Sound/Result_SOUND.h"
#include "SoundInfo/SoundDocumentInfo_SOUNDINFO.h"
#include "SoundInfo/SoundInfo_SOUNDINFO.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZV::GP {
class CompressedStorage;
class CompressedStream;
class FilePath;
class Stream;
} // namespace ZV::GP

namespace ZV::SOUND {
// True when the path names a readable file (or container-file item) that
// starts with a sound-container item header.
bool isContainerFile(const GP::FilePath& path);
} // namespace ZV::SOUND

namespace ZV::SND {

enum SoundFileKind : int32_t {
    KindNone = 0,
    KindPerformance = 1,
    KindSound = 2,
    KindSingleSound = 3,
    KindEffectSound = 4,
    KindMidiSound = 5,
    KindPerformanceContainer = 6,
};

// The state of one chunk walk; a reader may run a nested walk on it.
struct ChunkDriverState {
    uint32_t containerVersion = 0;
    GP::CompressedStorage* storage = nullptr;
    GP::Stream* stream = nullptr;
    int32_t depth = 0;
};

class ReaderWriterBase {
public:
    ChunkDriverState* driverState = nullptr;  // the running walk, if any
};

class ISoundFileReader : public virtual ReaderWriterBase {
public:
    enum ChunkAnswer : int32_t { ChunkError = 0, ChunkHandled = 1, ChunkSkip = 2, ChunkStop = 3 };

    // The first chunk's tag; may read the chunk's leading words.
    virtual bool accept(uint32_t tag, GP::Stream& stream, uint32_t containerVersion) = 0;
    virtual void begin(uint32_t containerVersion) = 0;
    // Answers ChunkHandled only after reading the whole chunk.
    virtual int32_t handleChunk(uint32_t tag, GP::Stream& stream, uint32_t rawSize) = 0;
    virtual void complete(bool ok) = 0;

protected:
    ~ISoundFileReader() = default;
};

// Takes the sound-info document out of a sound-host file and marks it with
// the kind's words ("Sound", "Performance", "Effect", "MIDI").
class SoundInfoReader : public ISoundFileReader {
public:
    bool accept(uint32_t tag, GP::Stream& stream, uint32_t containerVersion) override;
    void begin(uint32_t) override {}
    int32_t handleChunk(uint32_t tag, GP::Stream& stream, uint32_t rawSize) override;
    void complete(bool ok) override;

    SoundDocumentInfo document;
    SoundFileKind kind = KindNone;
    uint32_t containerVersion = 0;
};

struct ChunkVersionHeader {
    uint32_t version = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t third = 0;
};
// False for a version of 3 or more or a failed stream.
bool readChunkVersionHeader(ChunkVersionHeader& header, GP::Stream& stream);
// The upper-case closing tag of a block-opening tag, else 0.
uint32_t getClosingChunkTag(uint32_t tag);

// 0 ok, 3 the second chunk is not 'info', 4 an error.
int32_t readChunks(ChunkDriverState& state, GP::CompressedStorage& storage, GP::Stream& stream,
                   ISoundFileReader& reader);
int32_t readChunksFromStream(ChunkDriverState& state, GP::CompressedStream& stream, ISoundFileReader& reader);
// 0 read, 1 cannot open, 2 newer than supported, 3 no 'info' chunk or
// another header problem, 4 a chunk error.
int32_t readSoundContainer(SoundInfoReader& reader, const GP::FilePath& path);
int32_t readSoundHostFile(SoundInfoReader& reader, const GP::FilePath& path);

bool isSoundHostFileName(const GP::FilePath& path);
SOUND::Result readSoundHostDocuments(const GP::FilePath& path,
                                     std::vector<std::unique_ptr<SoundDocumentInfo>>& documents);
SOUND::Result readContainerSoundInfos(const GP::FilePath& path,
                                      std::vector<std::unique_ptr<SOUND::SoundInfo>>& infos);
SOUND::Result readSoundInfos(const GP::FilePath& path, std::vector<std::unique_ptr<SOUND::SoundInfo>>& infos);

} // namespace ZV::SND
