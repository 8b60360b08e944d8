// Container tables from outside files: the input becomes a container file
// (split into two parts when its first byte asks for it), which is opened,
// scanned, looked up by name and id and read through an item storage.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "System/FileContainer_GP.h"
#include "System/FileStream_GP.h"
#include "System/FileType_GP.h"

using namespace ZV::GP;

namespace {
// Turns each input into files on disk, because the container code under test opens paths. The
// first byte only decides whether there is a second part; the rest becomes the content. The
// storage is then exercised directly, and afterwards items are opened through FileStream with a
// subpath appended to the container's path. All inputs of a process reuse the same folder and file
// names.
const std::filesystem::path& folder()
{
    static const std::filesystem::path f = [] {
        // The process id keeps fuzz processes running side by side from overwriting each other's
        // files.
        auto p = std::filesystem::temp_directory_path() / ("orv-fuzz-container-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return f;
}

void writeFile(const std::filesystem::path& p, const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
        // An empty part still creates or truncates the file, but skips fwrite, whose pointer may
        // be null then.
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FileType::registerBuiltinTypes();
    if (size < 1)
        return 0;
    const auto part0 = folder() / "Bank.dat";
    const auto part1 = folder() / "Bank.part1";
    std::error_code ec;
    // A second part left by an earlier input would otherwise sit beside this one's first part. The
    // error code overload does not throw when the file is absent.
    std::filesystem::remove(part1, ec);
    const bool split = data[0] & 1;
    ++data;
    --size;
    // An odd remainder puts the extra byte in the second part: 12 input bytes leave 11, split into
    // 5 and 6.
    const size_t cut = split ? size / 2 : size;
    writeFile(part0, data, cut);
    if (split)
        writeFile(part1, data + cut, size - cut);

    const FilePath path = FilePath::fromNative(part0.string());
    FileContainerStorage storage;
    if (storage.open(path, 0)) {
        std::vector<uint8_t> meta;
        storage.readMetadata(meta, false);
        storage.metadataName();
        ContainerEntryInfo entry;
        storage.findByName(u"A", FileContainerParser::kAnyRevision, entry);
        storage.findById(7, FileContainerParser::kAnyRevision, entry);
        storage.findById(7, 3, entry);
        if (storage.openContentFromSubpath(u"<A", FileContainerParser::kAnyRevision))
            storage.extractItem(FilePath(), nullptr, u"extracted.bin");
        storage.openContentFromSubpath(u"<<7>", FileContainerParser::kAnyRevision);
        storage.checkIntegrity();
        uint8_t buf[4096];
        storage.seek64(0, IStorage::SeekBegin);
        while (storage.read(buf, sizeof buf) == sizeof buf) {
        }
    }
    // Runs even when the storage failed to open, so the stream's own path handling meets damaged
    // containers too.
    for (const char16_t* sub : {u"<A", u"<<7>", u"<<  9>x"}) {
        FileStream item;
        if (item.open(FilePath::fromString(path.fullPath() + sub), IStorage::ModeRead, 0)) {
            uint8_t buf[512];
            while (item.readBytes(buf, sizeof buf) == sizeof buf) {
            }
        }
    }
    return 0;
}
