/*
 * Keeps the process-wide registry of file types and groups and matches paths against it. Entries
 * are added between beginRegistration and endRegistration, and a batch is removed by cutting the
 * lists back to the sizes noted at its start. registerBuiltinTypes has to run first, since
 * registerType refuses to work before it. After that, findByExtension and ofPath turn an extension
 * into a type, and the group functions filter lists of paths by type. Callers receive borrowed
 * pointers, which shutdown makes invalid.
 */
#include "System/FileType_GP.h"

#include <memory>
#include <mutex>

#include "PathText_GP.h"
#include "System/I18N_GP.h"
#include "System/FilePath_GP.h"

namespace ZV::GP {

namespace {

// The process-wide registry. Types and groups live here; everybody else
// borrows pointers, which stay valid until their batch is unregistered.
struct Registry {
    // Not recursive: a function that holds it must not call another one that locks it.
    std::mutex lock;
    // Held by unique_ptr so that each object keeps its address when the vector grows.
    std::vector<std::unique_ptr<FileType>> types;
    std::vector<std::unique_ptr<FileTypeGroup>> groups;
    // List size at the start of the open batch, or -1 when no batch is open.
    int32_t typeMark = -1;
    int32_t groupMark = -1;
    // Number of batches present and also the next id, so the newest batch has id batchCounter - 1.
    int32_t batchCounter = 0;
    bool initialised = false;
    RegistrationBatch libraryBatch;
    FileType* builtinTypes[FileType::BuiltinCount] = {};
    FileTypeGroup* builtinGroups[FileTypeGroup::BuiltinCount] = {};
};

Registry& registry()
{
    static Registry r;
    return r;
}

bool batchOpen(const Registry& r) { return r.typeMark >= 0 || r.groupMark >= 0; }

// A row's place in the table is its built-in index, so rows must not be reordered on their own.
// Unused extension slots are null.
struct BuiltinType {
    const char* name;
    const char* plural;
    const char* extensions[5];
};

// Display names are keys of the library catalog.
const BuiltinType kBuiltinTypes[FileType::BuiltinCount] = {
    {"Unknown", "All Files", {"*"}},
    {"Directory", "Directories", {"*"}},
    {"Volume", "Volumes", {"*"}},
    {"WAV File", "WAV Files", {"wav"}},
    {"AIFF File", "AIFF Files", {"aif", "aiff"}},
    {"SD2 File", "SD2 Files", {"sd2"}},
    {"MIDI File", "MIDI Files", {"mid"}},
    {"Executable File", "Executable Files", {"exe", "com"}},
    {"Dynamic Link Library", "Dynamic Link Libraries", {"dll"}},
    {"GIF File", "GIF Files", {"gif"}},
    {"Bitmap File", "Bitmap Files", {"bmp"}},
    {"Picture File", "Picture Files", {"pic"}},
    {"JPEG File", "JPEG Files", {"jpeg", "jpg", "jpe", "jfif", "jif"}},
    {"PNG File", "PNG Files", {"png"}},
    {"True Type Font", "True Type Fonts", {"ttf"}},
    {"XML File", "XML Files", {"xml"}},
};

} // namespace

FileType::FileType(std::u16string name, std::u16string pluralName, FileTypeGroup* group)
    : name_(std::move(name)), pluralName_(std::move(pluralName)), group_(group)
{
}

void FileType::addExtension(std::u16string_view text) { extensions_.emplace_back(text); }

FileTypeGroup::FileTypeGroup(std::u16string name, std::u16string pluralName)
    : name_(std::move(name)), pluralName_(std::move(pluralName))
{
}

void FileTypeGroup::addType(const FileType* type) { members_.push_back(type); }

// Compares addresses: a different type with the same name is no member.
bool FileTypeGroup::contains(const FileType* type) const
{
    for (const FileType* m : members_)
        if (m == type)
            return true;
    return false;
}

RegistrationBatch FileType::beginRegistration()
{
    Registry& r = registry();
    // Batches do not nest, because there is only one pair of marks.
    if (batchOpen(r))
        return {};
    std::lock_guard guard(r.lock);
    r.typeMark = static_cast<int32_t>(r.types.size());
    r.groupMark = static_cast<int32_t>(r.groups.size());
    const int32_t id = r.batchCounter++;
    return {id, r.typeMark, r.groupMark};
}

void FileType::endRegistration(const RegistrationBatch& batch)
{
    Registry& r = registry();
    // Only the newest batch, with the marks it was given, can be closed. Anything else is ignored
    // and the open batch stays open.
    if (batch.id >= 0 && r.typeMark == batch.typeMark && r.groupMark == batch.groupMark &&
        r.batchCounter == batch.id + 1) {
        r.typeMark = -1;
        r.groupMark = -1;
    }
}

FileTypeGroup* FileType::registerGroup(std::u16string_view name, std::u16string_view pluralName)
{
    Registry& r = registry();
    if (!batchOpen(r))
        return nullptr;
    auto group = std::make_unique<FileTypeGroup>(std::u16string(name), std::u16string(pluralName));
    FileTypeGroup* result = group.get();
    std::lock_guard guard(r.lock);
    r.groups.push_back(std::move(group));
    return result;
}

FileType* FileType::registerType(std::u16string_view name, std::u16string_view pluralName,
                                 std::u16string_view extension)
{
    Registry& r = registry();
    // Gives null before the built-in types exist or outside a batch, so callers need to check the
    // result.
    if (!r.initialised || !batchOpen(r))
        return nullptr;
    // Every type gets a group of its own under the same names. This call takes the lock itself and
    // so must stay outside the locked block below.
    FileTypeGroup* own = registerGroup(name, pluralName);
    auto type = std::make_unique<FileType>(std::u16string(name), std::u16string(pluralName), own);
    FileType* result = type.get();
    {
        std::lock_guard guard(r.lock);
        r.types.push_back(std::move(type));
    }
    result->addExtension(extension);
    own->addType(result);
    return result;
}

void FileType::unregisterBatch(const RegistrationBatch& batch)
{
    Registry& r = registry();
    // Batches go in reverse order. With ids 0 and 1 present the counter is 2, so removing 0 does
    // nothing until 1 is gone.
    if (batch.id < 0 || batchOpen(r) || r.batchCounter <= 0 || r.batchCounter != batch.id + 1 ||
        batch.typeMark < 0 || batch.groupMark < 0)
        return;
    std::lock_guard guard(r.lock);
    if (static_cast<size_t>(batch.groupMark) < r.groups.size())
        r.groups.resize(static_cast<size_t>(batch.groupMark));
    // A batch begun with 3 types present has mark 3, and everything from index 3 on is freed. The
    // size test keeps resize from growing the list with null entries.
    if (static_cast<size_t>(batch.typeMark) < r.types.size())
        r.types.resize(static_cast<size_t>(batch.typeMark));
    --r.batchCounter;
}

bool FileType::registerBuiltinTypes()
{
    Registry& r = registry();
    if (r.initialised)
        return true;
    // Set before the loop because registerType tests it.
    r.initialised = true;
    r.libraryBatch = beginRegistration();
    for (int32_t i = 0; i < BuiltinCount; ++i) {
        const BuiltinType& b = kBuiltinTypes[i];
        I18N::Catalog& catalog = I18N::libraryCatalog();
        FileType* t = registerType(catalog.translate(b.name), catalog.translate(b.plural),
                                   String::widen(b.extensions[0]));
        // The first extension went in with registerType. The bound is needed besides the null
        // test, since the JPEG row fills all five slots.
        for (int k = 1; k < 5 && b.extensions[k]; ++k)
            t->addExtension(String::widen(b.extensions[k]));
        r.builtinTypes[i] = t;
    }
    // Reuses the group that registerType made for this type.
    r.builtinGroups[FileTypeGroup::AllFiles] = r.builtinTypes[AllFiles]->group();
    FileTypeGroup* audio = registerGroup(u"Audio File", u"Audio Files");
    audio->addType(r.builtinTypes[Wav]);
    audio->addType(r.builtinTypes[Aiff]);
    r.builtinGroups[FileTypeGroup::AudioFiles] = audio;
    r.builtinGroups[FileTypeGroup::SampleFiles] = registerGroup(u"Sample File", u"Sample Files");
    r.builtinGroups[FileTypeGroup::BitmapFiles] = registerGroup(u"Bitmap File", u"Bitmap Files");
    FileTypeGroup* midi = registerGroup(u"Midi Sequence", u"Midi Sequences");
    midi->addType(r.builtinTypes[Midi]);
    r.builtinGroups[FileTypeGroup::MidiSequences] = midi;
    // Closes the batch so that others can begin theirs.
    endRegistration(r.libraryBatch);
    return true;
}

void FileType::shutdown()
{
    Registry& r = registry();
    if (!r.initialised)
        return;
    // Takes the lock itself, so it runs before the guard below. If later batches are still present
    // it does nothing, and the clearing that follows removes their entries too.
    unregisterBatch(r.libraryBatch);
    r.libraryBatch = {};
    std::lock_guard guard(r.lock);
    r.groups.clear();
    r.groups.shrink_to_fit();
    r.types.clear();
    r.types.shrink_to_fit();
    // The built-in tables are cleared too, so a late caller gets null rather
    // than a pointer into freed memory.
    for (auto& t : r.builtinTypes)
        t = nullptr;
    for (auto& g : r.builtinGroups)
        g = nullptr;
    // Back to the starting values, so registerBuiltinTypes can run again and gets id 0.
    r.typeMark = r.groupMark = -1;
    r.batchCounter = 0;
    r.initialised = false;
}

// Null for an index out of range, and also before registration and after shutdown.
FileType* FileType::builtin(int32_t index)
{
    if (index < 0 || index >= BuiltinCount)
        return nullptr;
    return registry().builtinTypes[index];
}

FileTypeGroup* FileType::builtinGroup(int32_t index)
{
    if (index < 0 || index >= FileTypeGroup::BuiltinCount)
        return nullptr;
    return registry().builtinGroups[index];
}

const FileType* FileType::typeOrDefault(const FileType* type) { return type ? type : builtin(AllFiles); }

const FileTypeGroup* FileType::groupOrDefault(const FileTypeGroup* group)
{
    return group ? group : builtinGroup(FileTypeGroup::AllFiles);
}

// Returns a pointer into the type's own string, so it must not outlive the type. A null type
// stands for AllFiles, whose first extension is "*"; an empty text is returned if there is nothing
// to offer.
const char16_t* FileType::firstExtension(const FileType* type)
{
    const FileType* t = typeOrDefault(type);
    if (!t || t->extensions_.empty())
        return u"";
    return t->extensions_.front().c_str();
}

// Expects the extension without its dot. There are three outcomes: the one type that claims it,
// AllFiles if none does, and null if it is claimed twice, as "*" is by the first three built-in
// types.
FileType* FileType::findByExtension(std::u16string_view extension)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    FileType* found = nullptr;
    for (const auto& type : r.types) {
        for (const auto& ext : type->extensions_) {
            if (!PathText::equalNoCase(ext, extension))
                continue;
            if (found)
                return nullptr; // claimed twice: ambiguous
            found = type.get();
        }
    }
    return found ? found : r.builtinTypes[AllFiles];
}

// Sets the type from the extension. An unknown or ambiguous extension leaves the present type
// alone. False can also mean that the path already had this type.
bool FileType::ofPath(FilePath& path)
{
    if (path.kind() != FilePath::KindFile)
        return false;
    const std::u16string ext = path.getExtension();
    if (ext.empty())
        return false;
    FileType* type = findByExtension(ext);
    if (!type || type == builtin(AllFiles))
        return false;
    return path.setFileType(type);
}

// Looks only at the type stored in each path and does not try the extension, unlike nextMatch.
bool FileTypeGroup::containsAny(const std::vector<FilePath>& paths, const FileTypeGroup* group)
{
    const FileTypeGroup* g = FileType::groupOrDefault(group);
    if (!g)
        return false;
    for (const FilePath& p : paths)
        if (g->contains(p.fileType()))
            return true;
    return false;
}

// Finds the next path that belongs to the group. position is the caller's cursor: start at 0 and
// pass it on unchanged. It ends up behind the hit, or at the end of the list when nothing more
// matches.
bool FileTypeGroup::nextMatch(const std::vector<FilePath>& paths, const FileTypeGroup* group,
                              size_t& position, FilePath& out)
{
    const FileTypeGroup* g = FileType::groupOrDefault(group);
    if (!g)
        return false;
    const FileType* unknown = FileType::builtin(FileType::AllFiles);
    while (position < paths.size()) {
        const FilePath& path = paths[position];
        for (const FileType* member : g->members()) {
            if (path.fileType() == member) {
                out = path;
                ++position;
                return true;
            }
            if (path.fileType() == unknown) {
                // The type is worked out on a copy, so out receives the path with its stored type.
                // With the audio group, an untyped "b.wav" at index 1 matches through its
                // extension, and position becomes 2.
                FilePath typed(path);
                FileType::ofPath(typed);
                if (typed.fileType() == member) {
                    out = path;
                    ++position;
                    return true;
                }
            }
        }
        ++position;
    }
    return false;
}

} // namespace ZV::GP
