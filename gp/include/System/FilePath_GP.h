#pragma once
// ZV::GP::FilePath: the foundation's value type for a location in the file
// system (a file, a folder or a volume), taken by every file operation,
// storage, stream, finder and dialog.
//
// A path keeps its whole text (`fullPath`) and the same text split into
// drive, directory, base name and extension, so that one part can be replaced
// and the rest rebuilt. Native paths are POSIX paths: '/' separates folders,
// the drive is empty and an absolute directory starts with '/'. Paths in the
// Windows form (a drive letter "C:", a network root "\\server\share",
// backslashes) still parse, because stored records of foreign files carry
// them; they keep their parts as text but never reach the file system here.
//
// A file path may name an item inside a container file through a sub path
// appended to its file name ("/Packs/Lib.orv<Bass<Pad" or ".../Lib.orv<<7>"),
// and it may remember the shortcut (symbolic link) through which it was
// reached. Copies are deep; nothing here throws.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/date_time/posix_time/ptime.hpp>

namespace ZV::GP {

class FileType;
class Stream;
struct VolumeEntry;

// What fileInformation reports about one file or folder.
struct FileInformation {
    boost::posix_time::ptime created;   // UTC, microsecond resolution
    boost::posix_time::ptime modified;
    boost::posix_time::ptime accessed;
    uint32_t sizeKiloBytes = 0;         // (bytes + 512) / 1024
    uint32_t sizeBytes = 0;             // low 32 bits of the size
    uint32_t attributes = 0;            // bit 0 read-only, bit 1 hidden, bit 2 system
};

class FilePath {
public:
    enum : int32_t { KindNone = 0, KindFile = 1, KindDirectory = 2, KindVolume = 3 };

    // Standard folder identifiers understood by specialFolder.
    enum : int32_t {
        FolderPersonal = 0x05,
        FolderMusic = 0x0D,
        FolderDesktop = 0x10,
        FolderLocalAppData = 0x1C,
        FolderProgramFiles = 0x26,
        FolderPictures = 0x27,
        FolderProfile = 0x28,
        FolderCommonFiles = 0x2B,
        FolderCommonDocuments = 0x2E,
    };

    FilePath();
    // A path of the given kind made from another: 1 the other's complete text
    // re-parsed (keeping its file type), 2 the other's folder, 3 its volume.
    FilePath(const FilePath& other, int32_t kind);
    FilePath(const FilePath& other);
    FilePath(FilePath&& other) noexcept;
    FilePath& operator=(const FilePath& other);
    FilePath& operator=(FilePath&& other) noexcept;
    ~FilePath();

    static FilePath fromString(std::u16string_view text);
    // A native path given as UTF-8, as the system and the command line give it.
    static FilePath fromNative(std::string_view utf8);

    // Whole path.
    bool setPath(std::u16string_view text);          // lenient: always true
    bool setPathKeepKind(std::u16string_view text);  // strict: is it well formed?
    bool parse(bool lenient);
    void clear();
    void clearAll();

    // One part replaced; the sub path is dropped.
    void setDirectory(std::u16string_view text, bool absolute);
    void setDirectoryRelative(std::u16string_view text);
    void setFileName(std::u16string_view name, bool withExtension);
    void setBaseName(std::u16string_view name);
    void setExtension(std::u16string_view text, bool hasDot);
    void setExtensionSimple(std::u16string_view text);
    void addExtension(std::u16string_view text, bool hasDot);
    bool applyTypeExtension();
    bool applyTypeExtensionAll();
    bool setFileType(const FileType* type);

    // Parts.
    const std::u16string& fullPath() const { return fullPath_; }
    const std::u16string& drive() const { return drive_; }
    const std::u16string& directory() const { return directory_; }
    const std::u16string& baseName() const { return baseName_; }
    const std::u16string& extension() const { return extension_; }  // with its dot
    const std::u16string& subPath() const { return subPath_; }
    const FileType* fileType() const { return fileType_; }
    int32_t kind() const { return kind_; }
    bool isRelative() const { return relative_; }
    const FilePath* shortcut() const { return shortcut_.get(); }
    void setShortcut(const FilePath& link);

    std::u16string getExtension() const;              // without its dot
    std::u16string getExtension(bool withDot) const;
    bool isUnset() const { return kind_ == KindNone; }
    std::u16string fileName(bool withExtension) const;
    std::u16string toString(bool withDrive) const;    // the folder text
    std::u16string completePath() const;              // fullPath + subPath
    bool equals(const FilePath& other) const;
    bool getParent(FilePath& out) const;
    int32_t directoryComponent(int32_t start, std::u16string& out, bool backward) const;

    // True for paths in the Windows form (drive letter or network root).
    bool isWindowsForm() const { return windows_; }
    char16_t separator() const { return windows_ ? u'\\' : u'/'; }
    // The UTF-8 text the system is given for this path: empty for a path in
    // the Windows form or an empty path, so such paths never touch the disk.
    std::string nativePath() const;
    // The folder text as a native path, without its final '/' (except "/").
    std::string nativeFolder() const;

    // Stored form inside a typed stream.
    bool write(Stream& stream) const;
    bool read(Stream& stream);

    // File operations. Each answers false on failure and never throws.
    bool exists() const;
    bool isExistingDirectory() const;
    bool fileInformation(FileInformation& out) const;
    uint64_t fileSize() const;
    bool isDll() const;
    bool createFile() const;
    bool deleteFile() const;
    bool createDirectory() const;
    bool createDirectories(bool recursive) const;
    bool removeDirectory() const;
    bool rename(const FilePath& target) const;
    bool copyTo(const FilePath& target, bool failIfExists) const;
    bool moveTo(const FilePath& target) const;
    bool moveFolder(const FilePath& target) const;
    // Shortcuts are symbolic links: this path is the target.
    bool createShortcut(const FilePath& location) const;
    static bool resolveShortcut(std::u16string_view linkFile, FilePath& out, bool silent);

    // Volume of this path from the volume table.
    bool volumeInfo(VolumeEntry& out) const;

    // Standard folders, each set as an absolute directory.
    static bool specialFolder(int32_t identifier, FilePath& out);
    static bool profileFolder(FilePath& out);
    static bool musicFolder(FilePath& out);
    static bool picturesFolder(FilePath& out);
    static bool desktopFolder(FilePath& out);
    static bool programFilesFolder(FilePath& out, bool withMaker, std::u16string_view subFolder = {});
    static bool makerSpecialFolder(FilePath& out, bool withMaker);
    bool commonFilesFolder(bool withMaker);
    static bool commonDocumentsFolder(FilePath& out, bool withMaker, std::u16string_view subFolder = {});
    static bool userFolder(FilePath& out, bool withMaker, std::u16string_view subFolder = {});
    static bool appDataFolder(FilePath& out, bool withMaker, std::u16string_view subFolder = {});
    static bool currentDirectory(FilePath& out);
    static bool tempDirectory(FilePath& out);
    static void makerFolder(FilePath& path, bool withMaker, std::u16string_view subFolder);

private:
    void split();
    void copyFrom(const FilePath& other);

    std::u16string fullPath_;
    std::u16string drive_;
    std::u16string directory_;
    std::u16string baseName_;
    std::u16string extension_;
    std::u16string subPath_;
    const FileType* fileType_ = nullptr;
    int32_t kind_ = KindNone;
    std::unique_ptr<FilePath> shortcut_;
    bool relative_ = false;
    bool windows_ = false;
};

// Walks the folder names of a path text, from the front or from the back.
// Runs of separators count as one; "/A/B/" gives "A", "B" from the front and
// "B", "A" from the back, "C:\A\" gives "C:", "A".
class PathTokenizer {
public:
    PathTokenizer(std::u16string text, bool fromBack, char16_t separator);
    const std::u16string& current() const { return current_; }
    bool next();  // false (and current() empty) when the text is exhausted

private:
    std::u16string current_;
    std::u16string text_;
    uint32_t position_ = 0;
    bool fromBack_ = false;
    char16_t separator_;
};

} // namespace ZV::GP
