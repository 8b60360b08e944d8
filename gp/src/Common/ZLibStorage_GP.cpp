/*
 * Puts a zlib stream on top of another storage: reads inflate from the base, writes deflate into
 * it. Positions count uncompressed bytes, so seeking is emulated by reading forward and throwing
 * the data away, and going back means restarting from the place where the base stood at open. A
 * read or write with a null buffer and a zero count is the internal signal to finish a stream. The
 * base is borrowed and must outlive close, which may still write the end of the compressed data to
 * it.
 */
#include "System/ZLibStorage_GP.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace ZV::GP {

void EmulatedSeekingStorage::seek64(std::int64_t offset, std::int32_t origin)
{
    if (!isOpen())
        return;
    // An absolute seek goes on in this state, since rewind can turn an end state back into a good
    // one.
    if (origin == SeekCurrent && !isGood())
        return;
    std::int64_t position = tell64();
    std::int64_t target;
    switch (origin) {
    case SeekBegin: target = offset; break;
    case SeekCurrent: target = position + offset; break;
    // The uncompressed length is not known before everything is read, so seeking from the end
    // fails.
    case SeekEnd: setState(StateFailed); return;
    default: target = position; break;
    }
    if (target < 0) {
        setState(StateFailed);
        return;
    }
    // From position 1000 to 200, the stream restarts at 0 and 200 bytes are read and dropped.
    if (target < position) {
        rewind();
        position = tell64();
    }
    auto remaining = static_cast<std::uint64_t>(target - position);
    if (remaining == 0)
        return;
    // Never larger than SeekPiece, so a far target costs time and not memory.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(std::min<std::uint64_t>(remaining, SeekPiece)));
    while (remaining != 0) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, SeekPiece));
        // A short read means the target lies beyond the data.
        if (read(scratch.data(), piece) != piece) {
            setState(StateFailed);
            return;
        }
        remaining -= piece;
    }
}

// The zeroed z_stream selects zlib's own allocators and marks the input as empty. lastRefill tells
// a used-up buffer, which can be refilled, from a base that has nothing more to give.
struct ZLibStorage::Inflater {
    z_stream stream{};
    std::uint8_t buffer[BufferSize];
    std::size_t lastRefill = 0;
};

struct ZLibStorage::Deflater {
    z_stream stream{};
    std::uint8_t buffer[BufferSize];
};

ZLibStorage::ZLibStorage() = default;

ZLibStorage::~ZLibStorage()
{
    close();
}

// Takes effect at the next open, where the level is handed to deflateInit2.
void ZLibStorage::setCompressionLevel(std::int32_t level)
{
    level_ = std::clamp(level, 0, 9);
}

void ZLibStorage::fail()
{
    setState(StateFailed);
}

bool ZLibStorage::open(IStorage* base, std::uint64_t expectedSize)
{
    // Finishes an earlier stream on its old base before the members are set for the new one.
    close();
    if (base && base->isOpen()) {
        position_ = 0;
        // The base need not stand at its beginning; rewind returns to this place.
        start_ = base->tell64();
        inflating_ = false;
        deflatePending_ = false;
        deflateFinished_ = false;
        expectedSize_ = expectedSize;
        setMode(base->mode());

        bool ok = true;
        if (mode() == ModeRead || mode() == ModeReadWrite) {
            inflater_ = std::make_unique<Inflater>();
            ok = inflateInit(&inflater_->stream) == Z_OK;
            if (!ok)
                inflater_.reset();
        }
        if (ok && (mode() == ModeWrite || mode() == ModeReadWrite)) {
            deflater_ = std::make_unique<Deflater>();
            // Window bits 15 and memory level 8 are zlib's defaults and give the zlib header and
            // checksum that inflateInit expects.
            ok = deflateInit2(&deflater_->stream, level_, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
            if (!ok)
                deflater_.reset();
        }
        if (ok) {
            base_ = base;
            setState(StateGood);
            return true;
        }
        // Reached with an inflater when only the deflater failed to start, so the finished half is
        // undone here.
        if (inflater_) {
            inflateEnd(&inflater_->stream);
            inflater_.reset();
        }
    }
    setMode(ModeClosed);
    setState(StateFailed);
    return false;
}

void ZLibStorage::close()
{
    if (inflater_) {
        // With no output room zlib can still take up what yields no data, such as the trailing
        // checksum.
        if (inflating_)
            read(nullptr, 0);
        inflateEnd(&inflater_->stream);
        inflater_.reset();
    }
    if (deflater_) {
        // Also finishes a stream that got no bytes at all, so that an empty
        // document still reads back.
        if (deflatePending_ || !deflateFinished_)
            write(nullptr, 0);
        deflateEnd(&deflater_->stream);
        deflater_.reset();
    }
    // Cleared only now, because both finishing calls above go through the base.
    base_ = nullptr;
    position_ = 0;
    inflating_ = false;
    deflatePending_ = false;
    deflateFinished_ = false;
    setMode(ModeClosed);
    setState(StateClosed);
}

// A real buffer with a zero count does nothing, which keeps an ordinary empty read apart from the
// closing signal.
std::size_t ZLibStorage::read(void* buffer, std::size_t count)
{
    if (!isGood() || !base_ || !inflater_)
        return 0;
    if (buffer && count == 0)
        return 0;
    const bool closing = !buffer && count == 0;
    return closing ? inflateInto(nullptr, 0) : inflateInto(buffer, count);
}

std::size_t ZLibStorage::inflateInto(void* buffer, std::size_t count)
{
    const bool closing = !buffer;
    z_stream& z = inflater_->stream;
    // If the first read asks for exactly the expected size, zlib is told that the whole output
    // fits in this call, which lets it take a faster path.
    const int flush = expectedSize_ != 0 && position_ == 0 && count == expectedSize_ ? Z_FINISH : Z_NO_FLUSH;

    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t room = count;
    bool ended = false;
    // zlib counts its areas in 32 bits, so a huge request is served in slices.
    static std::uint8_t noRoom;
    // inflate refuses a null output pointer even when there is no room, so the closing call points
    // at a dummy byte.
    z.next_out = out ? out : &noRoom;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
    for (;;) {
        if (z.avail_in == 0) {
            inflater_->lastRefill = base_->read(inflater_->buffer, BufferSize);
            z.next_in = inflater_->buffer;
            z.avail_in = static_cast<uInt>(inflater_->lastRefill);
        }
        const uInt before = z.avail_out;
        const int result = inflate(&z, flush);
        // If 100 bytes were free and 60 still are, 40 were produced and room drops by 40.
        room -= before - z.avail_out;
        if (result == Z_STREAM_END) {
            inflating_ = false;
            ended = true;
            break;
        }
        // Nothing more can be done without output room, which is the normal end of a closing call.
        if (result == Z_BUF_ERROR && closing) {
            inflating_ = false;
            break;
        }
        if (result == Z_BUF_ERROR) {
            // With the final flush zlib answers a buffer error whenever the
            // stream does not end in this call: that is no failure while the
            // output is full or the base still delivers input.
            if (z.avail_out == 0) {
                inflating_ = true;
                if (room == 0)
                    break;
                z.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
                continue;
            }
            // The input ran out but the last refill brought data, so the loop asks the base again.
            // An empty refill means the compressed data is cut off, and the read fails.
            if (z.avail_in == 0 && inflater_->lastRefill != 0) {
                inflating_ = true;
                continue;
            }
            fail();
            return 0;
        }
        if (result != Z_OK) {
            fail();
            return 0;
        }
        inflating_ = true;
        if (z.avail_out == 0) {
            // Room left over with a full output area means the request was larger than one 32-bit
            // slice; the next slice follows on in the caller's buffer.
            if (room == 0)
                break;
            z.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
        }
    }
    const std::size_t done = count - room;
    position_ += done;
    if (!closing) {
        // A stream that ends before the request is filled is truncated data
        // for the reader above, as a memory storage read past its end is.
        if (room != 0)
            fail();
        else if (ended)
            setState(StateEnd);
    }
    return done;
}

std::size_t ZLibStorage::write(const void* buffer, std::size_t count)
{
    if (!isGood() || !base_ || !deflater_)
        return 0;
    if (buffer && count == 0)
        return 0;
    const bool closing = !buffer && count == 0;
    const int flush = closing ? Z_FINISH : Z_NO_FLUSH;
    z_stream& z = deflater_->stream;

    const auto* in = static_cast<const std::uint8_t*>(buffer);
    // The do loop runs once even for a zero count, so the closing call reaches deflate with
    // Z_FINISH.
    std::size_t left = count;
    do {
        const auto slice = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
        // zlib declares its input pointer non-const but does not write through it.
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = slice;
        do {
            // Repeats while the output buffer comes back full, as zlib may then hold more output.
            z.next_out = deflater_->buffer;
            z.avail_out = BufferSize;
            const int result = deflate(&z, flush);
            // A buffer error only says that no progress was possible: the
            // input was used up just as the previous output filled the buffer.
            if (result != Z_OK && result != Z_BUF_ERROR && !(closing && result == Z_STREAM_END)) {
                fail();
                return 0;
            }
            const std::size_t produced = BufferSize - z.avail_out;
            if (produced != 0 && base_->write(deflater_->buffer, produced) != produced) {
                fail();
                return 0;
            }
        } while (z.avail_out == 0);
        in += slice;
        left -= slice;
    } while (left != 0);

    position_ += count;
    deflatePending_ = count != 0;
    if (closing)
        deflateFinished_ = true;
    return count;
}

// Gives the uncompressed position, or -1 when closed.
std::int64_t ZLibStorage::tell64() const
{
    return isOpen() ? static_cast<std::int64_t>(position_) : -1;
}

void ZLibStorage::seek64(std::int64_t offset, std::int32_t origin)
{
    if (inflater_ && inflating_)
        read(nullptr, 0);
    if (deflater_ && deflatePending_)
        write(nullptr, 0);
    EmulatedSeekingStorage::seek64(offset, origin);
}

// Leftover input belongs to the old position and must be dropped along with the inflate state, or
// the restarted stream would begin with the wrong bytes. A failed state stays failed; only an end
// state becomes good again.
void ZLibStorage::rewind()
{
    if (!inflater_ || !base_) {
        fail();
        return;
    }
    z_stream& z = inflater_->stream;
    inflateReset(&z);
    z.next_in = nullptr;
    z.avail_in = 0;
    z.next_out = nullptr;
    z.avail_out = 0;
    inflater_->lastRefill = 0;
    inflating_ = false;
    base_->seek64(start_, SeekBegin);
    position_ = 0;
    if (state() == StateEnd)
        setState(StateGood);
}

} // namespace ZV::GP
