#pragma once
// File containers: one logical byte space holding many named items, spread
// over one or more part files (Bank.dat, Bank.part1, Bank.part2, ...).
//
// The byte space begins with optional 256-byte marker blocks (a metadata
// block with its metadata bytes, a part-info block giving the number of
// parts), followed by tables of contents. Each table has a header, an
// optional id map, one entry record per item, an end record and its data
// area; the next table begins right after the data area. Records are 160
// bytes, or 640 when the first table's header has version 1.
//
//   FileContainerStorage   the whole byte space as one storage across its
//                          parts; looks items up by name and by id (the
//                          highest revision wins) and resolves sub paths
//                          ("<Name" or "<<7>")
//   FileContainerItemStorage  one item as a storage of its own: position 0
//                          is its first byte and nothing outside it can be
//                          read or written through it
//
// This system writes no tables of contents: containers come from their
// producers, and it only reads items, writes inside existing items and
// keeps the part-info block current. Sizes, counts and offsets read from a
// container are never trusted for allocation or arithmetic.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "System/FilePath_GP.h"
#include "System/FileStorage_GP.h"
#include "System/RangeLimitingStorage_GP.h"
#include "System/Storage_GP.h"

namespace ZV::GP {

class FileType;
class FileContainerStorage;

// Position mapping over an ordered list of part storages.
template <class Part>
class MultiPartStorage : public IStorage {
public:
    static constexpr int64_t kUnlimited = INT64_MAX;
    // A seek while writing adds part slots; it never adds more than this.
    static constexpr uint32_t kMaxPartsForSeek = 4096;

    ~MultiPartStorage() override = default;

    bool isOpen() const override { return !parts_.empty(); }
    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t count) override;
    std::int64_t tell64() const override;
    void seek64(std::int64_t offset, std::int32_t origin) override;

    virtual bool openPart(int32_t index) = 0;
    virtual void closePart(int32_t index);
    virtual void close();
    virtual void flush() {}
    virtual uint64_t totalSize();
    int64_t spareLimit1() const { return spare1_; }
    void setSpareLimit1(int64_t v) { spare1_ = v; }
    int64_t creationParameter() const { return creation_; }
    void setCreationParameter(int64_t v) { creation_ = v; }
    int64_t spareLimit2() const { return spare2_; }
    void setSpareLimit2(int64_t v) { spare2_ = v; }
    virtual bool locatePosition(uint64_t position, int32_t& part, uint64_t& partStart) = 0;
    virtual uint64_t partCapacity(int32_t index);
    virtual uint64_t partSize(int32_t index);
    uint64_t partStart(int32_t index);

    void setPartCount(size_t count, bool closeFirst);
    bool registerPart(int32_t index, std::unique_ptr<Part> part);
    bool selectPart(int32_t index);
    int32_t partCount() const { return static_cast<int32_t>(parts_.size()); }
    bool writing() const { return (mode() & ModeWrite) != 0; }

protected:
    void makeCurrent(int32_t index);

    std::vector<std::unique_ptr<Part>> parts_;
    int64_t creation_ = kUnlimited;
    int64_t spare1_ = kUnlimited;
    int64_t spare2_ = kUnlimited;
    int32_t current_ = -1;
    int64_t base_ = 0;
    bool dirty_ = false;
};

struct ContainerToc {
    uint64_t headerOffset = 0;
    uint32_t entryCount = 0;
    uint64_t dataLength = 0;
    bool hasIdMap = false;
    std::vector<std::pair<uint32_t, uint32_t>> idMap; // (entry index, id), sorted by id
    uint32_t version = 0;
};

struct ContainerEntryInfo {
    std::u16string name;
    uint32_t id = 0;
    uint32_t revision = 0;
    uint64_t extra1 = 0;
    uint64_t extra2 = 0;
    uint32_t partIndex = 0;
    uint64_t position = 0;
    uint64_t size = 0;
    uint64_t tocHeaderOffset = 0;
};

struct ContainerItemLocation {
    uint32_t partIndex = 0;
    uint64_t offsetInPart = 0;
    uint64_t position = 0;
    uint64_t size = 0;
};

// The root of the lookups (part of the storage) or one resolved item level.
// Item levels answer no lookups of their own.
class FileContainerParser {
public:
    static constexpr int64_t kAnyRevision = -1;

    FileContainerParser() = default;
    FileContainerParser(FileContainerStorage* owner, FileContainerParser* parent, const ContainerEntryInfo& item);
    virtual ~FileContainerParser();
    FileContainerParser(const FileContainerParser&) = delete;
    FileContainerParser& operator=(const FileContainerParser&) = delete;

    virtual bool scanTocs();
    virtual bool findById(uint32_t id, int64_t revision, ContainerEntryInfo& out);
    virtual bool findByName(std::u16string_view name, int64_t revision, ContainerEntryInfo& out);
    virtual bool openById(uint32_t id, int64_t revision, ContainerItemLocation& out);
    virtual bool openByName(std::u16string_view name, int64_t revision, ContainerItemLocation& out);
    virtual bool parentPath(std::u16string& text);
    virtual bool buildPath(std::u16string& text);

    const ContainerEntryInfo& item() const { return item_; }
    const std::vector<ContainerToc>& tocs() const { return tocs_; }
    FileContainerParser* child() const { return child_.get(); }
    uint32_t versionWord() const { return version_; }

protected:
    friend class FileContainerStorage;
    std::vector<ContainerToc> tocs_;
    ContainerEntryInfo item_;
    FileContainerStorage* owner_ = nullptr;
    FileContainerParser* parent_ = nullptr;
    std::unique_ptr<FileContainerParser> child_;
    uint32_t version_ = 1;
};

class FileContainerStorage : public MultiPartStorage<FileStorage>, public FileContainerParser {
public:
    enum : int32_t { FlagWrite = 2 };
    enum : uint32_t { BlockMetadata = 1, BlockPartInfo = 2, BlockOther = 4 };
    enum : int32_t { ExtractBusy = 1, ExtractWritten = 2, ExtractNothing = 4, ExtractIncomplete = 5 };
    // Part files beyond this count are refused: the count comes from the file.
    static constexpr uint32_t kMaxParts = 4096;

    FileContainerStorage();
    ~FileContainerStorage() override;

    bool open(const FilePath& path, int32_t flags, int64_t maxPartSize = kUnlimited);
    void close() override;
    bool isOpen() const override { return !baseName_.empty(); }
    void setLockMode(int32_t lock) { lockMode_ = lock; }

    bool openPart(int32_t index) override;
    void flush() override;
    bool locatePosition(uint64_t position, int32_t& part, uint64_t& partStart) override;
    uint64_t partCapacity(int32_t index) override;
    uint64_t partSize(int32_t index) override;
    uint64_t readLarge(void* buffer, uint64_t count);
    uint64_t writeLarge(const void* buffer, uint64_t count);
    std::u16string partFileName(int32_t index) const;
    FilePath partPath(int32_t index) const;

    // Lookups of the root.
    bool scanTocs() override;
    bool findById(uint32_t id, int64_t revision, ContainerEntryInfo& out) override;
    bool findByName(std::u16string_view name, int64_t revision, ContainerEntryInfo& out) override;
    bool openById(uint32_t id, int64_t revision, ContainerItemLocation& out) override;
    bool openByName(std::u16string_view name, int64_t revision, ContainerItemLocation& out) override;
    bool buildPath(std::u16string& text) override;
    bool locateItem(const ContainerEntryInfo& entry, ContainerItemLocation& out);
    bool getAvailableTocsFromRange(std::vector<ContainerToc>& list, uint64_t start, uint64_t length);
    bool openContentFromSubpath(std::u16string_view subPath, int64_t revision);
    void clearItemLevels();
    // The innermost resolved item level, or null.
    const FileContainerParser* innermostItem() const;

    // Metadata and integrity.
    bool loadMetadataBlocks();
    const std::u16string& metadataName();
    bool readMetadata(std::vector<uint8_t>& buffer, bool evenWithItemOpen);
    bool writeMetadata(int64_t partInfoWord, std::u16string_view name);
    bool checkIntegrity();
    uint32_t blockFlags() const { return blockFlags_; }
    uint32_t partInfoWord() const { return partInfoWord_; }

    // Writes the innermost resolved item into a file of its own, in the
    // target folder (or the container's folder) under fileName or, when that
    // is empty, under the last component of the item's stored name.
    bool extractItem(const FilePath& targetFolder, FilePath* outputPath, std::u16string_view fileName);
    int32_t extractStatus() const { return extractStatus_; }
    int32_t extractPercent() const { return extractPercent_; }

    // Whether the container opens and the sub path names an item in it.
    static bool itemExists(const FilePath& path, std::u16string_view subPath);

    // The diagnostic text of the last failure of open, a scan or a
    // resolution; never shown to the user.
    const std::string& lastDiagnostic() const { return diagnostic_; }

private:
    struct Block {
        std::array<uint8_t, 256> bytes;
        uint64_t offset;
    };
    bool splitFileName(const FilePath& path);
    bool recognise(const FilePath& path);
    bool fail(std::string text);
    bool readRecord(std::vector<uint8_t>& record, size_t size);
    bool readEntryAt(uint64_t at, size_t recordSize, uint32_t entryCount, uint64_t headerOffset, uint64_t dataLength,
                     bool hasIdMap, ContainerEntryInfo& out, std::vector<uint8_t>& scratch);
    template <class Match>
    bool find(Match match, int64_t revision, ContainerEntryInfo& out, const uint32_t* byId);
    bool restore(int64_t position, bool wasBad);

    std::vector<Block> blocks_;
    std::u16string folder_;
    std::u16string baseName_;
    std::u16string extension_;
    std::u16string subPathText_;
    const FileType* type0_ = nullptr;
    uint32_t partInfoWord_ = 0;
    std::u16string metadataName_;
    uint32_t blockFlags_ = 0;
    int32_t lockMode_ = 0;
    int32_t extractStatus_ = 0;
    int32_t extractPercent_ = 0;
    std::string diagnostic_;
    char16_t separator_ = u'/';
};

// One container item as a storage: a window onto the container storage it
// owns.
class FileContainerItemStorage : public RangeLimitingStorage {
public:
    FileContainerItemStorage() = default;
    ~FileContainerItemStorage() override;
    bool open(const FilePath& path, int32_t mode, int32_t lock);
    void close();
    FileContainerStorage* container() const { return container_.get(); }

private:
    std::unique_ptr<FileContainerStorage> container_;
    bool locked_ = false;
};

} // namespace ZV::GP

#include "System/MultiPartStorage_GP.inl"
