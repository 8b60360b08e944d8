/*
 * Reads and writes a document of typed chunks, stored plain or zlib-compressed, as one continuous
 * run of raw bytes over a base storage. Writing puts out a document header once, then a blank
 * chunk header, and sends data through a filter; closing the chunk goes back to fill in its sizes.
 * Reading loads a chunk header, opens the matching filter and moves to the next chunk when the raw
 * bytes are used up. The logical position counts raw bytes, so it differs from the base position,
 * and a backward seek walks the chunks again from the start. An open write chunk must be closed
 * before reading, seeking or changing its settings.
 */
#include "System/CompressedStorage_GP.h"

#include <algorithm>
#include <cstring>

namespace ZV::GP {

namespace {
constexpr char kSignature[] = "#ZV#CS#Document#";
constexpr std::size_t kDocumentHeaderSize = 60;
constexpr std::size_t kChunkHeaderSize = 24;

uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
// The top byte is widened to unsigned first, because shifting it as an int could reach the sign
// bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
} // namespace

CompressedStorage::~CompressedStorage() { close(); }

// The value was assembled as little-endian, so order 1 keeps it and the other order swaps it.
uint32_t CompressedStorage::fromOrder(uint32_t v, int32_t order) const { return order == 1 ? v : swap32(v); }

// Swapping first makes the little-endian loop put out big-endian bytes: the value 2 becomes 2, 0,
// 0, 0 in order 1 and 0, 0, 0, 2 otherwise.
void CompressedStorage::put32(uint8_t* p, uint32_t v) const
{
    if (byteOrder_ != 1)
        v = swap32(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool CompressedStorage::open(IStorage* base, std::string_view documentType, uint32_t documentVersion, bool ownsBase)
{
    close();
    base_ = base;
    ownsBase_ = ownsBase;
    headerVersion_ = 2;
    std::memcpy(signature_.data(), kSignature, 16);
    // The type is cut or zero-padded to 32 bytes, since checkDocumentHeader later compares the
    // full field with the one from the file.
    documentType_.fill(0);
    std::memcpy(documentType_.data(), documentType.data(), std::min<std::size_t>(documentType.size(), 32));
    documentVersion_ = documentVersion;
    expectedType_ = documentType_;
    highestVersion_ = documentVersion;
    chunkOpen_ = chunkLoaded_ = documentHeaderDone_ = false;
    logical_ = 0;
    writeCompression_ = kZlib;
    writeType_ = kGeneric;
    byteOrder_ = 1;
    setMode(base ? base->mode() : ModeClosed);
    setState(base ? base->state() : StateClosed);
    return true;
}

void CompressedStorage::close()
{
    // Comes first, because finishing the chunk still needs the filter and the base.
    if (chunkOpen_ && !closeWriteChunk())
        setState(StateFailed);
    dropFilter();
    if (ownsBase_)
        delete base_;
    base_ = nullptr;
    ownsBase_ = false;
    chunkLoaded_ = false;
    setMode(ModeClosed);
    setState(StateClosed);
}

bool CompressedStorage::baseReadable() const
{
    return base_ && (base_->mode() == ModeRead || base_->mode() == ModeReadWrite);
}

bool CompressedStorage::readBase(void* buffer, std::size_t count)
{
    return base_ && base_->isGood() && base_->read(buffer, count) == count;
}

// Finds the byte order by matching the first four bytes against the known codes, both as they are
// and swapped. It consumes eight bytes on success, whichever code it finds.
bool CompressedStorage::readMagic(Magic& magic)
{
    uint8_t b[4];
    if (!readBase(b, 4))
        return false;
    const uint32_t v = le32(b);
    bool found = false;
    for (uint32_t code : {kDocument, kData, kOldChunk}) {
        if (v == code) {
            magic = {code, 0, 1};
            found = true;
        } else if (v == swap32(code)) {
            magic = {code, 0, 2};
            found = true;
        }
        if (found)
            break;
    }
    if (!found)
        return false;
    // An old chunk keeps its version in a single byte; the three bytes after it are read and
    // ignored.
    if (magic.code == kOldChunk) {
        uint8_t rest[4];
        if (!readBase(rest, 4))
            return false;
        magic.version = rest[0];
        return true;
    }
    uint8_t ver[4];
    if (!readBase(ver, 4))
        return false;
    magic.version = fromOrder(le32(ver), magic.order);
    return true;
}

// Expects the base to stand at a header and logical_ at the raw position where that chunk begins.
// The chunk's fields are stored only after the checks pass, so a failure leaves chunkLoaded_ as it
// was.
bool CompressedStorage::readChunkHeader()
{
    if (!base_)
        return false;
    chunkStart_ = logical_;
    headerPosition_ = base_->tell64();
    Magic magic;
    if (!readMagic(magic))
        return false;
    if (magic.code == kDocument) {
        // readMagic has already taken eight of the sixty header bytes, leaving 16 for the
        // signature, 32 for the type and 4 for the version.
        uint8_t rest[kDocumentHeaderSize - 8];
        if (!readBase(rest, sizeof rest))
            return false;
        headerVersion_ = magic.version;
        std::memcpy(signature_.data(), rest, 16);
        std::memcpy(documentType_.data(), rest + 16, 32);
        documentVersion_ = fromOrder(le32(rest + 48), magic.order);
        documentHeaderDone_ = true;
        byteOrder_ = magic.order;
        // The document header is followed directly by a chunk header, which is read in the same
        // call with its own magic and byte order.
        headerPosition_ = base_->tell64();
        if (!readMagic(magic))
            return false;
    }
    uint32_t type = kGeneric, compression = 0, dataSize = 0, rawSize = 0;
    if (magic.version == 2 && magic.code != kOldChunk) {
        uint8_t body[16];
        if (!readBase(body, sizeof body))
            return false;
        type = fromOrder(le32(body), magic.order);
        compression = fromOrder(le32(body + 4), magic.order);
        dataSize = fromOrder(le32(body + 8), magic.order);
        rawSize = fromOrder(le32(body + 12), magic.order);
    } else if (magic.version == 1 && magic.code != kDocument) {
        uint8_t body[12];
        if (!readBase(body, sizeof body))
            return false;
        compression = body[0] == 0 ? kNone : body[0] == 1 ? kZlib : 0;
        dataSize = fromOrder(le32(body + 4), magic.order);
        rawSize = fromOrder(le32(body + 8), magic.order);
    } else {
        return false;
    }
    if (!base_->isGood() || (compression != kNone && compression != kZlib))
        return false;
    // A stored chunk holds its bytes as they are.
    if (compression == kNone && rawSize != dataSize)
        return false;
    type_ = type;
    compression_ = compression;
    dataSize_ = dataSize;
    rawSize_ = rawSize;
    byteOrder_ = magic.order;
    dataPosition_ = base_->tell64();
    chunkLoaded_ = true;
    return true;
}

// The base must stand at the first data byte, because the window starts there. Plain chunks use
// the window itself as the filter; zlib chunks put a decoder or encoder on top of it. The sizes
// are passed as 0 for writing, since they are not known yet.
bool CompressedStorage::openFilter(bool forWriting)
{
    dropFilter();
    if (!window_.open(base_, static_cast<uint64_t>(base_->tell64()), forWriting ? 0 : dataSize_, false))
        return false;
    const uint32_t compression = forWriting ? writeCompression_ : compression_;
    if (compression == kNone) {
        filter_ = &window_;
        return true;
    }
    if (compression != kZlib)
        return false;
    zlib_ = std::make_unique<ZLibStorage>();
    zlib_->setCompressionLevel(std::clamp(level_, 0, 9));
    if (!zlib_->open(&window_, forWriting ? 0 : rawSize_)) {
        zlib_.reset();
        window_.close();
        return false;
    }
    filter_ = zlib_.get();
    return true;
}

void CompressedStorage::dropFilter()
{
    // The zlib layer works through the window, so it has to close before the window does.
    if (zlib_) {
        zlib_->close();
        zlib_.reset();
    }
    window_.close();
    filter_ = nullptr;
}

// Completes the chunk by measuring what reached the base and writing the real header over the
// blank one. The base must therefore be able to seek, and it is left at the end of the data for
// the next chunk.
bool CompressedStorage::closeWriteChunk()
{
    if (!chunkOpen_)
        return true;
    // Cleared at once, so a chunk that fails to close is not tried again by a later close.
    chunkOpen_ = false;
    // Asked before dropFilter, which sets filter_ to null.
    const bool filterGood = filter_ && filter_->isGood();
    dropFilter(); // a zlib filter completes its stream on the way
    const int64_t end = base_->tell64();
    if (!filterGood || end < headerPosition_ + static_cast<int64_t>(kChunkHeaderSize))
        return false;
    base_->seek64(headerPosition_, SeekBegin);
    if (!base_->isGood())
        return false;
    uint8_t h[kChunkHeaderSize];
    put32(h, kData);
    put32(h + 4, 2);
    put32(h + 8, writeType_);
    put32(h + 12, writeCompression_);
    // The data size is what lies behind the header: with the header at 60 and the end at 184, it
    // is 184 - 60 - 24 = 100.
    put32(h + 16, static_cast<uint32_t>(end - headerPosition_ - static_cast<int64_t>(kChunkHeaderSize)));
    put32(h + 20, static_cast<uint32_t>(written_));
    if (base_->write(h, sizeof h) != sizeof h)
        return false;
    base_->seek64(end, SeekBegin);
    return base_->isGood();
}

// Opens a chunk on the first write and keeps adding to it until something closes it. A short write
// fails the storage but still counts the bytes that were taken.
std::size_t CompressedStorage::write(const void* buffer, std::size_t count)
{
    if (!isGood() || !base_)
        return 0;
    if (!chunkOpen_) {
        if (!documentHeaderDone_) {
            uint8_t h[kDocumentHeaderSize] = {};
            put32(h, kDocument);
            put32(h + 4, headerVersion_);
            std::memcpy(h + 8, signature_.data(), 16);
            std::memcpy(h + 24, documentType_.data(), 32);
            put32(h + 56, documentVersion_);
            if (base_->write(h, sizeof h) != sizeof h) {
                setState(StateFailed);
                return 0;
            }
            documentHeaderDone_ = true;
        }
        headerPosition_ = base_->tell64();
        chunkStart_ = logical_;
        // Reserves the space of the header, whose sizes are known only when the chunk closes.
        const uint8_t placeholder[kChunkHeaderSize] = {};
        if (base_->write(placeholder, sizeof placeholder) != sizeof placeholder || !openFilter(true)) {
            setState(StateFailed);
            return 0;
        }
        chunkOpen_ = true;
        written_ = 0;
    }
    const std::size_t wrote = filter_->write(buffer, count);
    if (wrote < count)
        setState(StateFailed);
    written_ += wrote;
    logical_ += static_cast<int64_t>(wrote);
    return wrote;
}

std::size_t CompressedStorage::read(void* buffer, std::size_t count)
{
    if (!isGood() || !base_)
        return 0;
    if (chunkOpen_ && !closeWriteChunk()) {
        setState(StateFailed);
        return 0;
    }
    // Returns before the short-read check below, so asking for nothing at the end of the document
    // is no failure.
    if (count == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t delivered = 0;
    while (delivered < count) {
        if (!chunkLoaded_ && !readChunkHeader())
            break; // the end of the last chunk
        if (!filter_ && !openFilter(false)) {
            setState(StateFailed);
            break;
        }
        // Limits a step to the current chunk. With 100 raw bytes, a position of 90 and 30 wanted,
        // this pass takes 10 and the next chunk supplies 20. An empty chunk gives 0 and is passed
        // over.
        const int64_t left = chunkStart_ + static_cast<int64_t>(rawSize_) - logical_;
        const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(count - delivered), left));
        const std::size_t got = want ? filter_->read(out + delivered, want) : 0;
        delivered += got;
        logical_ += static_cast<int64_t>(got);
        if (logical_ == chunkStart_ + static_cast<int64_t>(rawSize_)) {
            dropFilter();
            chunkLoaded_ = false;
            // The next header follows the data, however much of it the
            // decompressor looked at.
            base_->seek64(dataPosition_ + dataSize_, SeekBegin);
        }
        if (got < want)
            break;
    }
    // Fewer bytes than asked: the document ended, or its data is damaged.
    if (delivered < count)
        setState(StateFailed);
    return delivered;
}

std::int64_t CompressedStorage::tell64() const { return state() == StateClosed ? -1 : logical_; }

// Moves in raw bytes. SeekEnd is ignored, and an unknown origin means the current position.
void CompressedStorage::seek64(std::int64_t offset, std::int32_t origin)
{
    if (!base_ || (origin == SeekCurrent && !isGood()))
        return;
    if (chunkOpen_ && !closeWriteChunk()) {
        setState(StateFailed);
        return;
    }
    int64_t target;
    switch (origin) {
    case SeekBegin: target = offset; break;
    case SeekCurrent: target = logical_ + offset; break;
    case SeekEnd: return;
    default: target = logical_; break;
    }
    if (target < 0) {
        setState(StateFailed);
        return;
    }
    if (target == logical_)
        return;
    // A forward move inside the loaded chunk only advances the filter, without starting over.
    if (chunkLoaded_ && filter_ && target > logical_ && target < chunkStart_ + static_cast<int64_t>(rawSize_)) {
        filter_->seek64(target - logical_, SeekCurrent);
        logical_ = target;
        if (!filter_->isGood())
            setState(StateFailed);
        return;
    }
    dropFilter();
    chunkLoaded_ = false;
    base_->seek64(0, SeekBegin);
    logical_ = 0;
    if (!base_->isGood()) {
        setState(StateFailed);
        return;
    }
    // A successful rewind clears an earlier failure, such as a read past the end.
    setState(StateGood);
    while (logical_ < target) {
        if (!readChunkHeader()) {
            setState(StateFailed);
            return;
        }
        // With raw sizes 100 and 50 and a target of 120, the first chunk is skipped and the second
        // is entered at offset 20. A target of exactly 100 ends the loop there, and the next read
        // loads the second chunk.
        if (target < chunkStart_ + static_cast<int64_t>(rawSize_)) {
            if (!openFilter(false)) {
                setState(StateFailed);
                return;
            }
            filter_->seek64(target - chunkStart_, SeekBegin);
            logical_ = target;
            if (!filter_->isGood())
                setState(StateFailed);
            return;
        }
        base_->seek64(dataPosition_ + dataSize_, SeekBegin);
        chunkLoaded_ = false;
        logical_ += rawSize_;
    }
}

// Answers 1 for an acceptable document, 0 for header version 1, -1 for no readable header or a
// wrong signature, -2 for another header version, -3 for a different type and -4 for a newer
// document version. With -3 and -4 the version is still reported.
int32_t CompressedStorage::checkDocumentHeader(uint32_t& version)
{
    if (!documentHeaderDone_ && !chunkLoaded_) {
        if (!readChunkHeader())
            return -1;
        if (!openFilter(false))
            setState(StateFailed);
    }
    // If the data began directly with a chunk, these fields still hold what open put there, so the
    // checks pass.
    if (std::memcmp(signature_.data(), kSignature, 16) != 0) {
        version = 0;
        return -1;
    }
    if (headerVersion_ == 1) {
        version = 0;
        return 0;
    }
    if (headerVersion_ != 2) {
        version = 0;
        return -2;
    }
    version = documentVersion_;
    if (documentType_ != expectedType_)
        return -3;
    if (documentVersion_ > highestVersion_)
        return -4;
    return 1;
}

int32_t CompressedStorage::byteOrder()
{
    // On untouched read-only data the order is not known yet, so the first header is loaded to
    // learn it.
    if (base_ && base_->mode() == ModeRead && !chunkLoaded_ && !documentHeaderDone_ && logical_ == 0) {
        if (!readChunkHeader() || !openFilter(false))
            setState(StateFailed);
    }
    return byteOrder_;
}

// Loads the next chunk if needed without moving the logical position. kNone also stands for no
// chunk, and a failure here does not change the state.
uint32_t CompressedStorage::chunkType()
{
    if (state() != StateGood && state() != StateEnd)
        return kNone;
    if (!chunkLoaded_) {
        if (!baseReadable() || !readChunkHeader())
            return kNone;
        if (!openFilter(false))
            return kNone;
    }
    return type_;
}

uint32_t CompressedStorage::chunkRawSize() { return chunkType() == kNone ? 0 : rawSize_; }

// Goes to the start of the next chunk, even from the middle of the current one, without
// decompressing the rest.
void CompressedStorage::skipChunk()
{
    if (!baseReadable())
        return;
    if (!chunkLoaded_ && !readChunkHeader()) {
        setState(StateFailed);
        return;
    }
    dropFilter();
    base_->seek64(dataPosition_ + dataSize_, SeekBegin);
    logical_ = chunkStart_ + rawSize_;
    chunkLoaded_ = false;
    if (!base_->isGood())
        setState(StateFailed);
}

bool CompressedStorage::setChunkType(uint32_t code)
{
    // The old chunk must close before the type changes, because its header is written with
    // writeType_. This happens even for the same code, so a call here also separates chunks.
    const bool closed = closeWriteChunk();
    writeType_ = code;
    if (!closed)
        setState(StateFailed);
    return closed;
}

uint32_t CompressedStorage::setCompression(uint32_t code)
{
    // An unchanged code leaves the open chunk running. If closing fails, the old compression stays
    // in force and is returned.
    if (code != writeCompression_) {
        if (closeWriteChunk())
            writeCompression_ = code;
        else
            setState(StateFailed);
    }
    return writeCompression_;
}

} // namespace ZV::GP
