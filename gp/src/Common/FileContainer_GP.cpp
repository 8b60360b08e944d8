/*
 * Opens a container that may be split over several part files, looks up items in its tables of
 * contents and reads or extracts them. The byte space begins with 256-byte marker blocks; each
 * table after them is a header record, an optional id map, the entry records, one closing record
 * and the item data. open() recognises the file, opens part 0 and resolves a sub path into a chain
 * of levels hanging from child_. Lookups fill tocs_ on first use. The stream position is shared,
 * so the block and table scans save it and put it back through restore().
 */
#include "System/FileContainer_GP.h"

#include <algorithm>
#include <cstring>

#include "System/String_GP.h"
#include "System/FileType_GP.h"

namespace ZV::GP {

namespace {

constexpr size_t kBlockSize = 256;
// The version in the first table header selects the record size: 640 bytes for version 1,
// otherwise 160. The first 32 bytes of an entry hold numbers and the rest its name, which leaves
// room for 304 or 64 UTF-16 units.
constexpr size_t kShortRecord = 160;
constexpr size_t kLongRecord = 640;
// Both markers are 16 characters long; the comparisons take 16 bytes and so leave out the
// terminating NUL.
constexpr char kBlockMarker[] = "/\\ ZV FC MTD  /\\";
constexpr char kTocMarker[] = "/\\ ZV FC TOC  /\\";
// The name field in a block has 33 units. At most 32 are written, so the last one stays NUL.
constexpr size_t kBlockNameUnits = 32;

// The top byte is widened to unsigned before the shift, because a value of 0x80 or more would
// reach the sign bit of an int. The bytes 01 02 00 00 give 0x0201, or 513.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool isMarkerBlock(const uint8_t* block) { return std::memcmp(block, kBlockMarker, 16) == 0; }
// The type decides how a block is handled: 1 carries the metadata and its name, 2 carries the part
// count. Other types are stepped over.
uint32_t blockType(const uint8_t* block) { return le32(block + 132); }
// Counts the bytes between the end of this block and the next one.
uint32_t followingLength(const uint8_t* block) { return le32(block + 148); }

bool isTocHeader(const uint8_t* h)
{
    // A header differs from an entry in three ways: its first eight bytes stay within 32 bits, the
    // next eight are all 0xF0, and the marker stands at offset 32.
    if (le64(h) > 0xFFFFFFFFu)
        return false;
    for (int i = 8; i < 16; ++i)
        if (h[i] != 0xF0)
            return false;
    return std::memcmp(h + 32, kTocMarker, 16) == 0;
}

// UTF-16LE text ending at its NUL unit or at the end of the field.
std::u16string fieldText(const uint8_t* p, size_t units)
{
    std::u16string s;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
        if (c == 0)
            break;
        s += c;
    }
    return s;
}

std::string narrow(std::u16string_view text) { return String::toUtf8(text); }

std::string format2(const char* text, const std::string& a, const std::string& b)
{
    std::string out(text);
    auto put = [&](const char* key, const std::string& value) {
        // The search resumes behind the inserted text, so a value that contains its own key is not
        // replaced again without end. The 3 is the length of a key such as "%1%".
        for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
            out.replace(at, 3, value);
    };
    put("%1%", a);
    put("%2%", b);
    return out;
}

bool badState(int32_t state) { return state == IStorage::StateClosed || state == IStorage::StateFailed; }

// The last component of a stored item name, or empty when it names no file.
std::u16string safeFileName(const std::u16string& name)
{
    // Both slash kinds and the colon count as separators, whatever the platform. "a/b:c.txt" gives
    // "c.txt", while "a/" and "a/.." give an empty string.
    const size_t cut = name.find_last_of(u"/\\:");
    std::u16string last = cut == std::u16string::npos ? name : name.substr(cut + 1);
    if (last == u"." || last == u"..")
        last.clear();
    return last;
}

} // namespace

// ---- parser levels --------------------------------------------------------

FileContainerParser::FileContainerParser(FileContainerStorage* owner, FileContainerParser* parent,
                                         const ContainerEntryInfo& item)
    : item_(item), owner_(owner), parent_(parent)
{
}

FileContainerParser::~FileContainerParser() = default;

bool FileContainerParser::scanTocs()
{
    // The scan covers just the bytes of this level's own item and appends to tocs_.
    return owner_ && owner_->getAvailableTocsFromRange(tocs_, item_.position, item_.size);
}

// The base lookups report a miss and leave the output untouched.
bool FileContainerParser::findById(uint32_t, int64_t, ContainerEntryInfo&) { return false; }
bool FileContainerParser::findByName(std::u16string_view, int64_t, ContainerEntryInfo&) { return false; }
bool FileContainerParser::openById(uint32_t, int64_t, ContainerItemLocation&) { return false; }
bool FileContainerParser::openByName(std::u16string_view, int64_t, ContainerItemLocation&) { return false; }

bool FileContainerParser::parentPath(std::u16string& text) { return parent_ && parent_->buildPath(text); }

bool FileContainerParser::buildPath(std::u16string& text)
{
    const size_t before = text.size();
    std::u16string path = u"<" + item_.name;
    // Walks from the parent up to the root and puts each name in front. The root has no parent and
    // adds nothing, so item "b" inside item "a" yields "<a<b".
    for (FileContainerParser* level = parent_; level; level = level->parent_)
        path.insert(0, level->parent_ ? u"<" + level->item_.name : std::u16string());
    text += path;
    // Two added characters are the least for a valid path: a '<' and one character of a name. With
    // an empty name the text still grows by "<", but the result is false.
    return text.size() >= before + 2;
}

// ---- the container storage ------------------------------------------------

FileContainerStorage::FileContainerStorage() { owner_ = this; }

FileContainerStorage::~FileContainerStorage() { close(); }

// Returns false so that an error path can store its text and leave in one statement.
bool FileContainerStorage::fail(std::string text)
{
    diagnostic_ = std::move(text);
    return false;
}

bool FileContainerStorage::restore(int64_t position, bool wasBad)
{
    // A negative position stands for the start. A storage that was closed or failed before the
    // scan ends up as failed, whatever the seek did to the state.
    seek64(position < 0 ? 0 : position, SeekBegin);
    if (wasBad)
        setState(StateFailed);
    return isGood();
}

void FileContainerStorage::close()
{
    // diagnostic_ is left alone here, so a message survives the close. An empty baseName_ marks
    // the storage as closed for the part functions.
    tocs_.clear();
    blocks_.clear();
    child_.reset();
    folder_.clear();
    baseName_.clear();
    extension_.clear();
    subPathText_.clear();
    metadataName_.clear();
    partInfoWord_ = 0;
    blockFlags_ = 0;
    type0_ = nullptr;
    version_ = 1;
    MultiPartStorage<FileStorage>::close();
}

bool FileContainerStorage::splitFileName(const FilePath& path)
{
    const std::u16string& full = path.fullPath();
    separator_ = path.separator();
    // The folder keeps its trailing separator, so a part name can be appended directly. With '/'
    // as the separator, "/d/a.b.zv" splits into "/d/", "a.b" and "zv". A path without a separator,
    // or one that ends in it, is refused.
    const size_t cut = full.rfind(separator_);
    if (cut == std::u16string::npos)
        return false;
    folder_ = full.substr(0, cut + 1);
    const std::u16string file = full.substr(cut + 1);
    const size_t dot = file.rfind(u'.');
    if (dot == std::u16string::npos) {
        baseName_ = file;
        extension_.clear();
    } else {
        baseName_ = file.substr(0, dot);
        extension_ = file.substr(dot + 1);
    }
    if (baseName_.empty() && extension_.empty())
        return false;
    if (baseName_.empty())
        baseName_ = u"."; // ".hidden": keep a base name so that the storage counts as open
    return true;
}

std::u16string FileContainerStorage::partFileName(int32_t index) const
{
    if (baseName_.empty())
        return {};
    // Undoes the "." placeholder that splitFileName() sets for names such as ".hidden". Part 0 has
    // the original name; later parts replace the extension, so "a.zv" is followed by "a.part1" and
    // "a.part2".
    const std::u16string base = baseName_ == u"." ? std::u16string() : baseName_;
    if (index > 0)
        return base + String::widen(".part" + std::to_string(index));
    return extension_.empty() ? base : base + u"." + extension_;
}

FilePath FileContainerStorage::partPath(int32_t index) const
{
    return FilePath::fromString(folder_ + partFileName(index));
}

bool FileContainerStorage::recognise(const FilePath& path)
{
    blocks_.clear();
    // A separate storage does the probing, so the state and position of this object are not
    // touched; only blocks_ is filled.
    FileStorage probe;
    if (!probe.open(FilePath::fromString(path.fullPath()), ModeRead, FileStorage::LockNone))
        return false;
    uint64_t offset = 0;
    Block block;
    while (probe.read(block.bytes.data(), kBlockSize) == kBlockSize && isMarkerBlock(block.bytes.data())) {
        block.offset = offset;
        blocks_.push_back(block);
        // Each step moves at least 256 bytes forward, so the walk must end. A block at 0 with 1000
        // following bytes puts the next one at 1256.
        offset += kBlockSize + followingLength(block.bytes.data());
        probe.seek64(static_cast<int64_t>(offset), SeekBegin);
        if (!probe.isGood())
            return false;
    }
    // One leading marker block is enough to count as a container. Without any, the file has to
    // begin with a table header.
    if (!blocks_.empty())
        return true;
    probe.seek64(0, SeekBegin);
    uint8_t header[kLongRecord];
    if (probe.read(header, kShortRecord) != kShortRecord)
        return false;
    // A version 1 header must be present with its full 640 bytes, although the test below looks
    // only at the first 48.
    if (le32(header) == 1 && probe.read(header + kShortRecord, kLongRecord - kShortRecord) != kLongRecord - kShortRecord)
        return false;
    return isTocHeader(header);
}

bool FileContainerStorage::open(const FilePath& path, int32_t flags, int64_t maxPartSize)
{
    if (isOpen() || partCount() > 0)
        close();
    diagnostic_.clear();
    // Reading is switched on even for a writer, because the leading blocks are read back before
    // they are updated.
    const int32_t mode = flags | ModeRead;
    const bool write = (mode & ModeWrite) != 0;
    if (write)
        creation_ = maxPartSize;
    const std::string full = narrow(path.fullPath());
    const std::string sub = narrow(path.subPath());

    const bool container = recognise(path);
    // The names are taken only after the probe, and they must be set before any part is opened,
    // since partPath() is built from them.
    auto takeNames = [&] {
        if (!splitFileName(path))
            return false;
        subPathText_ = path.subPath();
        type0_ = path.fileType() ? path.fileType() : FileType::builtin(FileType::AllFiles);
        return true;
    };
    // close() comes before fail(), and the message is built from the copies made above, so it does
    // not depend on the members just cleared.
    auto abandon = [&](const char* text) {
        close();
        return fail(format2(text, full, sub));
    };

    if (container) {
        if (!takeNames())
            return abandon("Error: open failed (new file: %1%, subpath: %2%).");
        setMode(mode);
        setState(StateGood);
        uint32_t parts = 1;
        for (const Block& b : blocks_) {
            // The first part-info block decides the number of parts; a stored 0 counts as 1.
            // Without such a block the container has one part.
            if (blockType(b.bytes.data()) == 2) {
                parts = std::max<uint32_t>(le32(b.bytes.data() + 144), 1);
                partInfoWord_ = le32(b.bytes.data() + 136);
                break;
            }
        }
        // The count comes from the file, so it is checked before the part list is sized with it.
        if (parts > kMaxParts)
            return abandon("Error: open failed - open part (existing file: %1%).");
        setPartCount(parts, false);
        // The part count is set first because the check seeks across the whole byte space, beyond
        // part 0.
        if ((!write || path.exists()) && !checkIntegrity())
            return abandon("Error: open failed - integrity check (existing file: %1%).");
        if (!openPart(0))
            return abandon("Error: open failed - open part (existing file: %1%).");
        if (!subPathText_.empty()) {
            if (!openContentFromSubpath(subPathText_, kAnyRevision))
                return abandon("Error: open failed - open subpath (existing file: %1%, subpath: %2%).");
            return true;
        }
        seek64(0, SeekBegin);
        return isGood();
    }

    const bool exists = FilePath::fromString(path.fullPath()).exists();
    if (write && exists) {
        // A file that is neither empty nor a container keeps its bytes: the
        // part-info block would overwrite its beginning.
        if (FilePath::fromString(path.fullPath()).fileSize() > 0)
            return abandon("Error: open failed - open part (existing file: %1%).");
    }
    // Reached for a new or empty file when writing, and for an existing plain file when reading.
    // Either way it is treated as a single part; for a writer, openPart() also puts the part-info
    // block into it.
    if (write || path.exists()) {
        if (!takeNames())
            return abandon("Error: open failed (new file: %1%, subpath: %2%).");
        setMode(mode);
        setState(StateGood);
        setPartCount(1, false);
        if (!openPart(0))
            return abandon("Error: open failed - open part (new file: %1%).");
        if (!subPathText_.empty()) {
            if (!openContentFromSubpath(subPathText_, kAnyRevision))
                return abandon("Error: open failed - open subpath (new file: %1%, subpath: %2%).");
            return true;
        }
        seek64(0, SeekBegin);
        return isGood();
    }
    // Empty names keep the storage closed after the failure.
    folder_.clear();
    baseName_.clear();
    extension_.clear();
    return fail(format2("Error: open failed (new file: %1%, subpath: %2%).", full, sub));
}

bool FileContainerStorage::openPart(int32_t index)
{
    if (baseName_.empty() || index < 0)
        return false;
    // An open part is kept as it is, and neither current_ nor base_ changes. Only a writer may go
    // past the known parts and add one.
    if (index < partCount() && parts_[static_cast<size_t>(index)])
        return true;
    if (index >= partCount() && !writing())
        return false;
    if (index >= static_cast<int32_t>(kMaxParts))
        return false;
    FilePath path = partPath(index);
    path.setFileType(index == 0 && type0_ ? type0_ : FileType::builtin(FileType::AllFiles));
    auto part = std::make_unique<FileStorage>();
    if (!part->open(path, mode(), lockMode_))
        return false;
    if (!writing() && part->size() == 0)
        return false; // empty part files are refused
    // Registration comes before writeMetadata(), which stores partCount() and reads and writes
    // through this same storage.
    if (!registerPart(index, std::move(part)))
        return false;
    current_ = index;
    base_ = static_cast<int64_t>(partStart(index));
    // The -1 keeps the stored part-info word and the empty name leaves the metadata block alone,
    // so only the part count is brought up to date.
    if (writing())
        return writeMetadata(-1, u"");
    return true;
}

void FileContainerStorage::flush()
{
    // Only the current part is flushed; the other open parts are not touched.
    if (current_ >= 0 && current_ < partCount() && parts_[static_cast<size_t>(current_)])
        parts_[static_cast<size_t>(current_)]->flush();
    dirty_ = true;
}

uint64_t FileContainerStorage::partSize(int32_t index)
{
    if (baseName_.empty() || index < 0)
        return 0;
    if (index < partCount() && parts_[static_cast<size_t>(index)])
        return parts_[static_cast<size_t>(index)]->size(); // flushed first when writing
    // A part that is not open is measured on disk, without opening it.
    return partPath(index).fileSize();
}

uint64_t FileContainerStorage::partCapacity(int32_t index)
{
    // A writer plans with the full size a part may reach, a reader with the bytes that are there.
    return writing() ? static_cast<uint64_t>(creation_) : partSize(index);
}

bool FileContainerStorage::locatePosition(uint64_t position, int32_t& part, uint64_t& start)
{
    if (baseName_.empty())
        return false;
    uint64_t end = 0;
    // Adds up part sizes until the position falls inside one. With parts of 100 and 50 bytes,
    // position 120 gives part 1 with start 100, and 151 gives false.
    for (int32_t i = 0; i < partCount(); ++i) {
        const uint64_t size = writing() ? static_cast<uint64_t>(creation_) : partPath(i).fileSize();
        if (size == 0)
            return false;
        const uint64_t partBegin = end;
        // The sum stops at UINT64_MAX instead of wrapping, because a wrapped end would send large
        // positions to the wrong part.
        end = size > UINT64_MAX - end ? UINT64_MAX : end + size;
        if (position < end) {
            part = i;
            start = partBegin;
            return true;
        }
        // A position on a boundary belongs to the next part: 100 gives part 1. At the very end a
        // reader stays in the last part, while a writer gets the index of a part that may not
        // exist yet.
        if (position == end) {
            if (writing() || i + 1 < partCount()) {
                part = i + 1;
                start = end;
            } else {
                part = i;
                start = partBegin;
            }
            return true;
        }
    }
    return false;
}

uint64_t FileContainerStorage::readLarge(void* buffer, uint64_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    while (count > 0) {
        // One call moves at most 0xFFFFFFFF bytes. 5368709120 bytes go as 4294967295 and then
        // 1073741825. A short read ends the loop, so callers compare the total with what they
        // asked for.
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, 0xFFFFFFFFu));
        const size_t got = read(out + total, piece);
        total += got;
        count -= got;
        if (got < piece)
            break;
    }
    return total;
}

uint64_t FileContainerStorage::writeLarge(const void* buffer, uint64_t count)
{
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint64_t total = 0;
    while (count > 0) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, 0xFFFFFFFFu));
        const size_t wrote = write(in + total, piece);
        // A short write before the last piece gives 0, since the rest could no longer follow in
        // place. A short last piece is reported with the true total.
        if (wrote < piece && count > piece)
            return 0;
        total += wrote;
        count -= wrote;
        if (wrote < piece)
            break;
    }
    return total;
}

// ---- leading blocks -------------------------------------------------------

bool FileContainerStorage::loadMetadataBlocks()
{
    // Rebuilds blocks_ and the values taken from them by reading the leading blocks through the
    // storage itself. Position and a bad state are put back at the end, so it can be called in the
    // middle of other work.
    blocks_.clear();
    blockFlags_ &= ~(BlockMetadata | BlockPartInfo);
    const bool wasBad = badState(state());
    const int64_t position = current_ < 0 ? 0 : tell64();
    // The reads below need at least one part to go to.
    if (partCount() == 0)
        setPartCount(1, false);
    seek64(0, SeekBegin);
    uint64_t offset = 0;
    Block block;
    while (isGood() && read(block.bytes.data(), kBlockSize) == kBlockSize) {
        const uint8_t* b = block.bytes.data();
        if (!isMarkerBlock(b))
            break;
        block.offset = offset;
        // A part-info block counts as 256 bytes with nothing behind it, so the next block is read
        // straight away. Its part count is cut to kMaxParts before use.
        if (blockType(b) == 2) {
            blockFlags_ |= BlockPartInfo;
            blocks_.push_back(block);
            partInfoWord_ = le32(b + 136);
            setPartCount(std::min<uint32_t>(le32(b + 144), kMaxParts), false);
            offset += kBlockSize;
            continue;
        }
        if (blockType(b) == 1) {
            blockFlags_ |= BlockMetadata;
            blocks_.push_back(block);
            metadataName_ = fieldText(b + 66, kBlockNameUnits + 1);
        } else {
            // Blocks of other types set a flag but are not kept in blocks_; their length still
            // counts towards the offsets.
            blockFlags_ |= BlockOther;
        }
        offset += kBlockSize + followingLength(b);
        seek64(followingLength(b), SeekCurrent);
        if (!isGood())
            break;
    }
    return restore(position, wasBad);
}

const std::u16string& FileContainerStorage::metadataName()
{
    // An empty name means not loaded yet, so a container without a name is scanned again on each
    // call.
    if (metadataName_.empty())
        loadMetadataBlocks();
    return metadataName_;
}

bool FileContainerStorage::readMetadata(std::vector<uint8_t>& buffer, bool evenWithItemOpen)
{
    // Reading moves the shared position, so with an item open the caller has to ask for it
    // explicitly.
    if (child_ && !evenWithItemOpen)
        return false;
    seek64(0, SeekBegin);
    uint8_t block[kBlockSize];
    // The metadata block has to be the very first one; it is not searched for further on.
    if (read(block, kBlockSize) != kBlockSize || !isMarkerBlock(block) || blockType(block) != 1)
        return false;
    const uint32_t length = le32(block + 144);
    if (length == 0)
        return false;
    // The length comes from the file: never more than what follows the block.
    const uint64_t total = totalSize();
    // With 1000 bytes in total a length of up to 744 passes. The size is checked before the buffer
    // is allocated.
    if (total < kBlockSize || length > total - kBlockSize) {
        setState(StateFailed);
        return false;
    }
    buffer.assign(length, 0);
    seek64(kBlockSize, SeekBegin);
    return readLarge(buffer.data(), length) == length;
}

bool FileContainerStorage::writeMetadata(int64_t partInfoWord, std::u16string_view name)
{
    // The blocks are loaded even for a reader, which then leaves with success and nothing written.
    loadMetadataBlocks();
    if (!writing())
        return true;
    const bool wasBad = badState(state());
    const int64_t position = tell64();
    uint64_t running = 0;
    int firstPartInfo = -1;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        Block& b = blocks_[i];
        if (blockType(b.bytes.data()) == 1) {
            blockFlags_ |= BlockMetadata;
            if (!name.empty()) {
                // The whole field is cleared first, so a shorter name leaves no rest of the old
                // one and the last unit stays NUL.
                std::memset(b.bytes.data() + 66, 0, 66);
                const size_t units = std::min(name.size(), kBlockNameUnits);
                for (size_t k = 0; k < units; ++k) {
                    b.bytes[66 + 2 * k] = static_cast<uint8_t>(name[k]);
                    b.bytes[67 + 2 * k] = static_cast<uint8_t>(name[k] >> 8);
                }
                seek64(0, SeekBegin);
                if (write(b.bytes.data(), kBlockSize) != kBlockSize) {
                    restore(position, wasBad);
                    return false;
                }
                metadataName_.assign(name.substr(0, units));
            }
            // Adds up the space of the metadata blocks, which is where the part-info block
            // belongs: one block with 1000 following bytes gives 1256.
            running += kBlockSize + followingLength(b.bytes.data());
        } else if (blockType(b.bytes.data()) == 2 && firstPartInfo < 0) {
            firstPartInfo = static_cast<int>(i);
        }
    }
    // The block goes where a part-info block stands already, or past the end
    // of the byte space; the bytes of a container without one at that place
    // are left as they are.
    const bool ownPlace = firstPartInfo >= 0 && blocks_[static_cast<size_t>(firstPartInfo)].offset == running;
    // Leaving other data in place is a success for the caller, although no part count is stored.
    if (!ownPlace && running < totalSize()) {
        restore(position, wasBad);
        return true;
    }
    seek64(static_cast<int64_t>(running), SeekBegin);
    if (!isGood()) {
        restore(position, wasBad);
        return false;
    }
    Block fresh{};
    uint8_t* b = fresh.bytes.data();
    std::memcpy(b, kBlockMarker, 16);
    put32(b + 132, 2);
    // -1 means keep the current word; another value replaces it.
    const uint32_t word = partInfoWord == -1 ? partInfoWord_ : static_cast<uint32_t>(partInfoWord);
    put32(b + 136, word);
    put32(b + 144, static_cast<uint32_t>(std::max(partCount(), 1)));
    fresh.offset = running;
    if (write(b, kBlockSize) != kBlockSize) {
        restore(position, wasBad);
        return false;
    }
    // blocks_ is updated only after the write succeeded, so the list matches the file.
    if (firstPartInfo >= 0) {
        blocks_[static_cast<size_t>(firstPartInfo)] = fresh;
    } else {
        blocks_.push_back(fresh);
        blockFlags_ |= BlockPartInfo;
    }
    partInfoWord_ = word;
    // The flush comes before restore(), while the part just written is still the current one.
    flush();
    restore(position, wasBad);
    return true;
}

bool FileContainerStorage::checkIntegrity()
{
    if (!isOpen())
        return false;
    const bool wasBad = badState(state());
    const int64_t position = current_ < 0 ? 0 : tell64();
    bool ok = true;
    // Tables that cannot be scanned fail the check: lookups would otherwise
    // run over bytes nobody vouched for.
    if (tocs_.empty() && !scanTocs())
        ok = false;
    // The first table fixes the record size for the whole container, as it does in the scan and in
    // find().
    const size_t recordSize = !tocs_.empty() && tocs_.front().version == 1 ? kLongRecord : kShortRecord;
    for (const ContainerToc& toc : tocs_) {
        const uint64_t map = toc.hasIdMap ? 8ull * toc.entryCount : 0;
        // The +2 stands for the header record and the closing record. Three entries of 160 bytes
        // without a map put the data 5 * 160 = 800 bytes behind the header; a map adds 8 bytes per
        // entry.
        const uint64_t dataStart = toc.headerOffset + map + (toc.entryCount + 2ull) * recordSize;
        uint64_t dataEnd;
        // The lengths come from the file, so the sum may overflow or exceed what a signed seek can
        // take. Such a table fails the check, but the others are still examined.
        if (__builtin_add_overflow(dataStart, toc.dataLength, &dataEnd) || dataEnd > static_cast<uint64_t>(INT64_MAX)) {
            ok = false;
            continue;
        }
        // The three positions only have to be reachable; nothing is read there.
        for (uint64_t at : {toc.headerOffset, dataStart, dataEnd}) {
            seek64(static_cast<int64_t>(at), SeekBegin);
            if (!isGood())
                ok = false;
        }
    }
    restore(position, wasBad);
    return ok;
}

// ---- tables of contents ---------------------------------------------------

bool FileContainerStorage::getAvailableTocsFromRange(std::vector<ContainerToc>& list, uint64_t start, uint64_t length)
{
    // Appends each table found in the range to the list. After a failure the list may still hold
    // the tables read before it, and the storage is left in the failed state.
    if (!isOpen())
        return false;
    const bool wasBad = badState(state());
    const int64_t position = current_ < 0 ? 0 : tell64();
    const std::string a = std::to_string(start), b = std::to_string(length);
    // The range end stops at UINT64_MAX, so a large length cannot wrap to a small end.
    const uint64_t end = length > UINT64_MAX - start ? UINT64_MAX : start + length;
    auto failed = [&](const char* what) {
        // The position goes back first and the failed state is set afterwards, so that restore()
        // cannot change it.
        restore(position, false);
        setState(StateFailed);
        if (what)
            diagnostic_ = format2((std::string("Error: getAvailableTocsFromRange failed (") + what +
                                   "), range offset = %1%, length = %2%").c_str(), a, b);
        return false;
    };
    if (start > static_cast<uint64_t>(INT64_MAX))
        return failed("stream error");
    seek64(static_cast<int64_t>(start), SeekBegin);
    if (!isGood())
        return failed("stream error");

    std::vector<uint8_t> header(kLongRecord);
    int64_t blockAt = tell64();
    size_t got = read(header.data(), kBlockSize);
    if (got == 0)
        return failed("stream read error");
    while (got == kBlockSize && isMarkerBlock(header.data())) {
        seek64(followingLength(header.data()), SeekCurrent);
        if (!isGood())
            return failed("stream seek error");
        blockAt = tell64();
        // Blocks that run past the range fail without a new message; an earlier diagnostic stays.
        if (static_cast<uint64_t>(blockAt) >= end)
            return failed(nullptr);
        got = read(header.data(), kBlockSize);
    }
    if (got == 0) {
        restore(position, wasBad); // the space ends after the blocks: no table
        return true;
    }
    // The first other block begins the first table.
    seek64(blockAt, SeekBegin);
    if (!isGood())
        return failed("stream seek error");

    int64_t headerAt = tell64();
    // Fewer bytes than one record cannot hold a table. That counts as a container without tables,
    // not as an error.
    if (read(header.data(), kShortRecord) != kShortRecord) {
        restore(position, wasBad);
        return true;
    }
    // Chosen from the first header and used for every later table in this scan.
    const size_t recordSize = le32(header.data()) == 1 ? kLongRecord : kShortRecord;
    if (recordSize == kLongRecord &&
        read(header.data() + kShortRecord, kLongRecord - kShortRecord) != kLongRecord - kShortRecord) {
        restore(position, wasBad);
        return true;
    }
    for (;;) {
        // Whatever follows a table with a full record's length must be another header, otherwise
        // the whole scan fails.
        if (!isTocHeader(header.data()))
            return failed("stream read marker error");
        ContainerToc toc;
        toc.headerOffset = static_cast<uint64_t>(headerAt);
        toc.version = le32(header.data());
        toc.entryCount = le32(header.data() + 16);
        toc.hasIdMap = (le32(header.data() + 20) & 1) != 0;
        toc.dataLength = le64(header.data() + 24);
        version_ = toc.version;
        if (toc.hasIdMap) {
            // The map is read only when the bytes for it exist.
            const uint64_t mapBytes = 8ull * toc.entryCount;
            const uint64_t total = totalSize();
            const uint64_t here = static_cast<uint64_t>(tell64());
            if (here > total || mapBytes > total - here)
                return failed("stream read mapping error");
            std::vector<uint8_t> map(static_cast<size_t>(mapBytes));
            if (mapBytes && readLarge(map.data(), mapBytes) != mapBytes)
                return failed("stream read mapping error");
            toc.idMap.reserve(toc.entryCount);
            for (uint32_t i = 0; i < toc.entryCount; ++i)
                toc.idMap.emplace_back(le32(&map[8 * i]), le32(&map[8 * i + 4]));
        }
        list.push_back(std::move(toc));
        const ContainerToc& t = list.back();
        uint64_t skip;
        // The header record and the map are already read, so the remaining records are the entries
        // and the closing one. Three entries of 160 bytes with 1000 data bytes give 4 * 160 + 1000
        // = 1640.
        if (__builtin_mul_overflow(t.entryCount + 1ull, static_cast<uint64_t>(recordSize), &skip) ||
            __builtin_add_overflow(skip, t.dataLength, &skip) || skip > static_cast<uint64_t>(INT64_MAX))
            return failed("stream seek data error");
        seek64(static_cast<int64_t>(skip), SeekCurrent);
        if (!isGood())
            return failed("stream seek data error");
        headerAt = tell64();
        got = read(header.data(), recordSize);
        if (got == 0 && isGood())
            break; // the byte space ends after this table
        if (!isGood())
            return failed("stream read data error");
        // A remainder shorter than one record is not taken for a table and ends the scan normally.
        if (got < recordSize)
            break;
        // Another header is there, but it reaches the end of the requested range or passes it, so
        // it does not belong to this range.
        if (static_cast<uint64_t>(tell64()) >= end)
            return failed("stream read outside range error");
    }
    restore(position, wasBad);
    return true;
}

bool FileContainerStorage::scanTocs() { return getAvailableTocsFromRange(tocs_, 0, static_cast<uint64_t>(INT64_MAX)); }

bool FileContainerStorage::readRecord(std::vector<uint8_t>& record, size_t size)
{
    record.resize(size);
    if (read(record.data(), size) != size) {
        // A missing record marks the storage as failed, because the table promised it.
        setState(StateFailed);
        return false;
    }
    return true;
}

// Reads the entry at `at` and the record after it; fills position and size.
bool FileContainerStorage::readEntryAt(uint64_t at, size_t recordSize, uint32_t entryCount, uint64_t headerOffset,
                                       uint64_t dataLength, bool hasIdMap, ContainerEntryInfo& out,
                                       std::vector<uint8_t>& scratch)
{
    // Leaves the stream directly behind the entry. find() depends on this, since it reads the
    // following record next without a seek.
    seek64(static_cast<int64_t>(at), SeekBegin);
    if (!isGood() || !readRecord(scratch, recordSize))
        return false;
    const uint8_t* e = scratch.data();
    // The name takes the rest of the record and may fill it completely; then it has no NUL.
    out.name = fieldText(e + 32, (recordSize - 32) / 2);
    out.id = le32(e + 8);
    out.revision = le32(e + 12);
    out.extra1 = le64(e + 16);
    out.extra2 = le64(e + 24);
    const uint64_t dataOffset = le64(e);
    out.tocHeaderOffset = headerOffset;
    (void)entryCount;
    (void)hasIdMap;
    (void)dataLength;
    out.position = dataOffset; // made absolute by the caller
    return true;
}

// Searches the tables for one item. With kAnyRevision it keeps the highest revision across all
// tables; with a fixed revision the first match ends the search. It works only while no item is
// open, and its result carries an absolute position.
template <class Match>
bool FileContainerStorage::find(Match match, int64_t revision, ContainerEntryInfo& out, const uint32_t* byId)
{
    if (child_ || !isOpen())
        return false;
    // The tables are scanned on first use and kept until close(). A successful scan may still find
    // none.
    if (tocs_.empty() && (!scanTocs() || tocs_.empty()))
        return false;
    const size_t R = tocs_.front().version == 1 ? kLongRecord : kShortRecord;
    bool found = false;
    ContainerEntryInfo best;
    std::vector<uint8_t> record;

    // Completes a matching entry and keeps it if it beats the best so far. The entry's fields are
    // already copied out, so the shared record buffer can be overwritten here.
    auto weigh = [&](const ContainerToc& toc, uint64_t entryAt, ContainerEntryInfo& entry) {
        // The following record gives the item's end.
        if (!readRecord(record, R))
            return false;
        const uint64_t next = le64(record.data());
        const uint64_t map = toc.hasIdMap ? 8ull * toc.entryCount : 0;
        const uint64_t dataStart = toc.headerOffset + map + (toc.entryCount + 2ull) * R;
        // An item ends where the next one starts; the closing record's offset of 0 stands for the
        // end of the data. With 1000 data bytes, offset 300 followed by 450 gives size 150, and
        // offset 800 followed by 0 gives 200. An end before the offset gives size 0.
        const uint64_t end = next == 0 ? toc.dataLength : next;
        const uint64_t offset = entry.position;
        entry.size = end >= offset ? end - offset : 0;
        if (__builtin_add_overflow(dataStart, offset, &entry.position))
            entry.size = 0, entry.position = 0;
        seek64(static_cast<int64_t>(entryAt + R), SeekBegin);
        // The comparison is strict, so of two equal revisions the one found first stays.
        if (!found || entry.revision > best.revision) {
            best = entry;
            found = true;
        }
        return true;
    };

    for (const ContainerToc& toc : tocs_) {
        seek64(static_cast<int64_t>(toc.headerOffset), SeekBegin);
        if (!isGood() || !readRecord(record, R))
            return false;
        // The id map lies between the header record and the first entry.
        const uint64_t firstEntry = toc.headerOffset + R + (toc.hasIdMap ? 8ull * toc.entryCount : 0);
        if (byId && toc.hasIdMap) {
            // The map holds pairs of entry index and id. The binary search needs it sorted by id,
            // and the index is checked against the entry count before it is used as an offset.
            auto it = std::lower_bound(toc.idMap.begin(), toc.idMap.end(), *byId,
                                       [](const auto& p, uint32_t id) { return p.second < id; });
            if (it == toc.idMap.end() || it->second != *byId || it->first >= toc.entryCount)
                continue;
            const uint64_t at = firstEntry + static_cast<uint64_t>(it->first) * R;
            ContainerEntryInfo entry;
            if (!readEntryAt(at, R, toc.entryCount, toc.headerOffset, toc.dataLength, true, entry, record))
                return false;
            if (revision != kAnyRevision && entry.revision != revision)
                continue;
            if (!weigh(toc, at, entry))
                return false;
            if (revision != kAnyRevision)
                break;
            continue;
        }
        bool stop = false;
        for (uint32_t i = 0; i < toc.entryCount && !stop; ++i) {
            const uint64_t at = firstEntry + static_cast<uint64_t>(i) * R;
            ContainerEntryInfo entry;
            if (!readEntryAt(at, R, toc.entryCount, toc.headerOffset, toc.dataLength, toc.hasIdMap, entry, record))
                return false;
            if ((revision != kAnyRevision && entry.revision != revision) || !match(entry))
                continue;
            if (!weigh(toc, at, entry))
                return false;
            // Only a fixed revision can end the search early; for the newest one all entries have
            // to be compared.
            stop = revision != kAnyRevision;
        }
        if (stop)
            break;
    }
    if (!found)
        return false;
    int32_t part = 0;
    uint64_t partBegin = 0;
    if (!locatePosition(best.position, part, partBegin)) {
        setState(StateFailed);
        return false;
    }
    // An item that claims more bytes than the container holds is no item.
    const uint64_t total = totalSize();
    // The entry is still reported as found, but locateItem() turns a size of 0 down, so it cannot
    // be opened.
    if (best.position > total || best.size > total - best.position)
        best.size = 0;
    best.partIndex = static_cast<uint32_t>(part);
    out = best;
    return true;
}

bool FileContainerStorage::findByName(std::u16string_view name, int64_t revision, ContainerEntryInfo& out)
{
    return find([&](const ContainerEntryInfo& e) { return e.name == name; }, revision, out, nullptr);
}

bool FileContainerStorage::findById(uint32_t id, int64_t revision, ContainerEntryInfo& out)
{
    return find([&](const ContainerEntryInfo& e) { return e.id == id; }, revision, out, &id);
}

bool FileContainerStorage::locateItem(const ContainerEntryInfo& entry, ContainerItemLocation& out)
{
    out.position = entry.position;
    out.size = entry.size;
    out.partIndex = entry.partIndex;
    // The entry's part index must come from locatePosition(). Position 120 in a part that starts
    // at 100 gives offset 20.
    out.offsetInPart = entry.position - partStart(static_cast<int32_t>(entry.partIndex));
    // Empty items count as not openable, although the location has been filled in.
    return entry.size != 0;
}

bool FileContainerStorage::openById(uint32_t id, int64_t revision, ContainerItemLocation& out)
{
    if (child_)
        return false;
    ContainerEntryInfo entry;
    // item_ is set as soon as the lookup succeeds, so for an empty item the call returns false
    // with item_ already changed.
    return findById(id, revision, entry) && (item_ = entry, locateItem(entry, out));
}

bool FileContainerStorage::openByName(std::u16string_view name, int64_t revision, ContainerItemLocation& out)
{
    if (child_)
        return false;
    ContainerEntryInfo entry;
    return findByName(name, revision, entry) && (item_ = entry, locateItem(entry, out));
}

bool FileContainerStorage::buildPath(std::u16string&) { return false; }

void FileContainerStorage::clearItemLevels()
{
    // Destroying the first level destroys those below it, so pointers from innermostItem() end
    // here.
    child_.reset();
    subPathText_.clear();
}

const FileContainerParser* FileContainerStorage::innermostItem() const
{
    // Returns null when no item is open. The level still belongs to this storage.
    const FileContainerParser* level = child_.get();
    while (level && level->child_)
        level = level->child_.get();
    return level;
}

bool FileContainerStorage::openContentFromSubpath(std::u16string_view subPath, int64_t revision)
{
    // The copy has to come before clearItemLevels(): open() passes subPathText_ itself, which that
    // call empties. The levels must be cleared because find() refuses to work while an item is
    // open.
    std::u16string copy(subPath);
    const std::string given = narrow(subPath);
    clearItemLevels();
    FileContainerParser* level = this;
    FileContainerParser* attached = nullptr;
    auto failed = [&](const char* what) {
        clearItemLevels();
        return fail(format2((std::string("Error: openContentFromSubpath failed (%1% - ") + what + ").").c_str(),
                            given, {}));
    };
    // Each found item becomes the child of the current level, and the next segment is looked up
    // there.
    auto attach = [&](const ContainerEntryInfo& entry) {
        level->child_ = std::make_unique<FileContainerParser>(this, level, entry);
        attached = level->child_.get();
        level = attached;
    };
    while (!copy.empty() && copy.front() == u'<') {
        // The next '<' ends the current segment. "<a" is one name, "<a<b" is the name "a" followed
        // by another segment, and "<<17>" selects the item with id 17.
        const size_t b = copy.find(u'<', 1);
        ContainerEntryInfo entry;
        ContainerItemLocation where;
        if (b == std::u16string::npos) {
            if (!level->findByName(std::u16string_view(copy).substr(1), revision, entry) || !locateItem(entry, where))
                return failed("error/name not found");
            attach(entry);
            break;
        }
        if (b == 1) {
            const size_t d = copy.find(u'>', 2);
            if (d == std::u16string::npos)
                return failed("malformed/no id sep");
            size_t k = 2;
            // Spaces before the number are allowed, so "<< 17>" means the same as "<<17>".
            while (k < copy.size() && copy[k] == u' ')
                ++k;
            uint64_t id = 0;
            const size_t digits = k;
            while (k < copy.size() && copy[k] >= u'0' && copy[k] <= u'9') {
                id = id * 10 + (copy[k] - u'0');
                // Holding the value just above 32 bits keeps a long run of digits from wrapping
                // round to a valid id. Each further digit leads back to the same value, and the
                // check below refuses it.
                if (id > 0xFFFFFFFFu)
                    id = 0x100000000ull; // no stored id is that large
                ++k;
            }
            if (k == digits)
                return failed("malformed/no id");
            if (id > 0xFFFFFFFFu || !level->findById(static_cast<uint32_t>(id), revision, entry) ||
                !locateItem(entry, where))
                return failed("error/id not found");
            attach(entry);
            copy.erase(0, d + 1);
            // Text after '>' that starts no further segment is ignored.
            if (!copy.empty() && copy.front() != u'<')
                copy.clear();
            continue;
        }
        if (!level->findByName(std::u16string_view(copy).substr(1, b - 1), revision, entry) ||
            !locateItem(entry, where))
            return failed("error/name not found");
        attach(entry);
        // The '<' at b stays in the text and opens the next segment.
        copy.erase(0, b);
    }
    // Reached for an empty path or one that does not begin with '<'.
    if (!attached)
        return failed("error/no valid subpath");
    std::u16string text;
    // The path is rebuilt from the stored names, so an item chosen as "<<17>" and named "a.txt" is
    // remembered as "<a.txt".
    const bool built = attached->buildPath(text);
    subPathText_ = text;
    return built;
}

bool FileContainerStorage::itemExists(const FilePath& path, std::u16string_view subPath)
{
    // A temporary read-only storage does the lookup, so the position and open item of an existing
    // storage stay as they are.
    FileContainerStorage storage;
    if (!storage.open(FilePath::fromString(path.fullPath()), 0))
        return false;
    return storage.openContentFromSubpath(subPath, kAnyRevision);
}

bool FileContainerStorage::extractItem(const FilePath& targetFolder, FilePath* outputPath, std::u16string_view fileName)
{
    extractStatus_ = ExtractBusy;
    extractPercent_ = 0;
    // The percentage reaches 100 on failure too; only the status tells the outcomes apart.
    // ExtractNothing is set before the target is opened, ExtractIncomplete from then on.
    auto done = [&](int32_t status) {
        extractStatus_ = status;
        extractPercent_ = 100;
        return status == ExtractWritten;
    };
    const FileContainerParser* item = innermostItem();
    if (!isOpen() || !item)
        return done(ExtractNothing);
    const uint64_t size = item->item().size;
    const uint64_t position = item->item().position;
    const uint64_t total = totalSize();
    // The whole item is held in memory, so it must be under 4 GiB and lie inside the container
    // before the buffer is allocated. The test subtracts instead of adding, which avoids an
    // overflow.
    if (size >= 0x100000000ull || position > total || size > total - position)
        return done(ExtractNothing);
    seek64(static_cast<int64_t>(position), SeekBegin);
    if (!isGood())
        return done(ExtractNothing);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    if (readLarge(buffer.data(), size) != size)
        return done(ExtractNothing);

    // The stored name comes from the container: only its last component is
    // used, so that "..", folders or an absolute name cannot lead the file
    // out of the target folder.
    const std::u16string name = fileName.empty() ? safeFileName(item->item().name) : std::u16string(fileName);
    if (name.empty())
        return done(ExtractNothing);
    FilePath target;
    // If the target is not a directory path, the item goes into the folder of the container.
    target.setDirectory(targetFolder.kind() == FilePath::KindDirectory ? targetFolder.toString(true) : folder_, true);
    target.setFileName(name, true);
    FileType::ofPath(target);
    if (!target.fileType())
        target.setFileType(FileType::builtin(FileType::AllFiles));
    FileStorage out;
    if (!out.open(target, ModeWrite, FileStorage::LockNone))
        return done(ExtractIncomplete);
    const size_t wrote = size ? out.write(buffer.data(), buffer.size()) : 0;
    out.close();
    if (wrote != size)
        return done(ExtractIncomplete);
    // The path is handed out only after a complete write.
    if (outputPath)
        *outputPath = target;
    return done(ExtractWritten);
}

// ---- item storage ---------------------------------------------------------

FileContainerItemStorage::~FileContainerItemStorage() { close(); }

bool FileContainerItemStorage::open(const FilePath& path, int32_t mode, int32_t lock)
{
    close();
    // The container stays in a local pointer until everything has succeeded, so each early return
    // destroys it and leaves container_ empty.
    auto container = std::make_unique<FileContainerStorage>();
    // The lock mode has to be set before open(), which passes it on to the part files.
    container->setLockMode(lock);
    if (!container->open(path, mode & ModeWrite, FileContainerStorage::kUnlimited))
        return false;
    const FileContainerParser* item = container->innermostItem();
    // A path without a sub path opens the container but no item, and is refused here.
    if (!item || item->item().size == 0)
        return false;
    container->seek64(static_cast<int64_t>(item->item().position), SeekBegin);
    if (!container->isGood())
        return false;
    // The range storage gets a plain pointer. Moving the owner into container_ afterwards does not
    // change the address, so that pointer stays valid.
    if (!RangeLimitingStorage::open(container.get(), item->item().position, item->item().size, false))
        return false;
    container_ = std::move(container);
    locked_ = lock != FileStorage::LockNone;
    return true;
}

void FileContainerItemStorage::close()
{
    if (container_) {
        // The range storage is closed first because it still points to the container that the next
        // line destroys.
        RangeLimitingStorage::close();
        container_.reset();
        locked_ = false;
    }
}

} // namespace ZV::GP
