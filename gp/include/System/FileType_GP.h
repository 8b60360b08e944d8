#pragma once
// ZV::GP::FileType and ZV::GP::FileTypeGroup: registered kinds of files, each
// with a singular and a plural display name and a list of extensions, and
// groups of them. One process-wide registry holds both. The library registers
// sixteen built-in types and five built-in groups; modules add their own types
// in batches and remove them batch by batch, most recent first, when they shut
// down. Paths point at their type without owning it; finders filter by type or
// group; file dialogs build their filters from them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZV::GP {

class FilePath;
class FileTypeGroup;

// What beginRegistration hands out; all three are -1 when it was refused.
struct RegistrationBatch {
    int32_t id = -1;
    int32_t typeMark = -1;
    int32_t groupMark = -1;
};

class FileType {
public:
    // Indices of the built-in types.
    enum : int32_t {
        AllFiles = 0, Directories, Volumes, Wav, Aiff, Sd2, Midi, Executable, Dll,
        Gif, Bitmap, Picture, Jpeg, Png, TrueTypeFont, Xml, BuiltinCount
    };

    FileType(std::u16string name, std::u16string pluralName, FileTypeGroup* group);

    const std::u16string& name() const { return name_; }
    const std::u16string& pluralName() const { return pluralName_; }
    const std::vector<std::u16string>& extensions() const { return extensions_; }
    FileTypeGroup* group() const { return group_; }
    void addExtension(std::u16string_view text);

    // Registration.
    static RegistrationBatch beginRegistration();
    static void endRegistration(const RegistrationBatch& batch);
    static FileType* registerType(std::u16string_view name, std::u16string_view pluralName,
                                  std::u16string_view extension);
    static FileTypeGroup* registerGroup(std::u16string_view name, std::u16string_view pluralName);
    static void unregisterBatch(const RegistrationBatch& batch);
    static bool registerBuiltinTypes();
    static void shutdown();

    // Lookup.
    static FileType* builtin(int32_t index);
    static FileTypeGroup* builtinGroup(int32_t index);
    static const FileType* typeOrDefault(const FileType* type);
    static const FileTypeGroup* groupOrDefault(const FileTypeGroup* group);
    static const char16_t* firstExtension(const FileType* type);
    // The type that claims the extension (no dot, case ignored); null when two
    // claims exist; All Files when none does.
    static FileType* findByExtension(std::u16string_view extension);
    // Gives a file path its type from its extension; true when that changed it.
    static bool ofPath(FilePath& path);

private:
    std::u16string name_;
    std::u16string pluralName_;
    std::vector<std::u16string> extensions_;
    FileTypeGroup* group_;
};

class FileTypeGroup {
public:
    enum : int32_t { AllFiles = 0, AudioFiles, SampleFiles, BitmapFiles, MidiSequences, BuiltinCount };

    FileTypeGroup(std::u16string name, std::u16string pluralName);

    const std::u16string& name() const { return name_; }
    const std::u16string& pluralName() const { return pluralName_; }
    const std::vector<const FileType*>& members() const { return members_; }
    void addType(const FileType* type);
    bool contains(const FileType* type) const;

    // Whether any path carries a type of the group (All Files when null).
    static bool containsAny(const std::vector<FilePath>& paths, const FileTypeGroup* group);
    // The next path from position whose type, or whose extension, belongs to
    // the group; position moves past it.
    static bool nextMatch(const std::vector<FilePath>& paths, const FileTypeGroup* group,
                          size_t& position, FilePath& out);

private:
    std::u16string name_;
    std::u16string pluralName_;
    std::vector<const FileType*> members_;
};

} // namespace ZV::GP
