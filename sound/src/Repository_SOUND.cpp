/*
 * Loads, saves and edits a tree of sound items whose root is held by reference count. Calls that
 * take a path open the file and pass it to the stream versions, and calls without a context make a
 * temporary one. A preset handle made from another handle accepts only items of the preset class,
 * and the edit calls check the handle before they forward to the preset. Content skipped during a
 * read stays unread until loadPresetContent fetches it with the help of the skipped-item registry,
 * and several calls refuse such a preset until then.
 */
#include "Sound/Repository_SOUND.h"

#include <filesystem>
#include <system_error>

#include "Sound/ControllerAssignments_SOUND.h"
#include "Sound/Frames_SOUND.h"
#include "Sound/ItemFactory_SOUND.h"
#include "Sound/Preset_SOUND.h"
#include "Sound/RepositoryRoot_SOUND.h"
#include "Sound/TreeIO_SOUND.h"
#include "System/FileStream_GP.h"
#include "System/FileType_GP.h"
#include "System/Stream_GP.h"

namespace ZV::SOUND {

// Handles

HPreset::HPreset(const ItemHandle& other)
    : ItemHandle(other.isValid() && matches(*other.get()) ? other.get() : nullptr)
{
}

// A cast of a null pointer gives null, so an empty handle yields a null preset and callers need
// just one check.
Preset* HPreset::preset() const
{
    return dynamic_cast<Preset*>(item_);
}

bool HPreset::matches(const Item& item)
{
    return item.isKindOf(Preset::kClassId, kMagicZVSD);
}

// Starts a new walk at depth 0 and moves straight to the first match, which may be the start item
// itself. With a null start the queue stays empty and so does the current handle.
template <class H>
void ItemIterator<H>::reset(Item* start, int32_t depthLimit)
{
    queue_.clear();
    depthLimit_ = depthLimit;
    current_ = H();
    if (start)
        queue_.emplace_back(start, 0);
    next();
}

// Walks breadth first: the front item is taken, its children are queued behind those already
// waiting, and the first item H accepts becomes current. Children are queued before the match
// test, so presets below a matching preset are found by later calls. When the queue runs out, the
// current handle stays empty.
template <class H>
void ItemIterator<H>::next()
{
    current_ = H();
    while (!queue_.empty()) {
        auto [item, depth] = queue_.front();
        queue_.pop_front();
        // A negative limit means no limit. With 0 only the start item is visited; with 1 its
        // direct children are added, but theirs are not.
        if (depthLimit_ < 0 || depth < depthLimit_) {
            for (uint32_t i = 0; i < item->getNumChildren(); ++i)
                queue_.emplace_back(item->getChildAt(i), depth + 1);
        }
        if (H::matches(*item)) {
            current_ = H(item);
            return;
        }
    }
}

template class ItemIterator<HPreset>;

bool ItemLocation::read(GP::Stream& stream)
{
    if (stream.readUInt32() != 1 || !stream.isGood())
        return false;
    path.read(stream);  // its outcome is not consulted, as stored files expect
    Guid g;
    if (!g.read(stream))
        return false;
    guid = g;
    return true;
}

// Repository

namespace {

// Asks the factory first, so that it can supply its own kind of root. Without a factory, or when
// the item it makes is not a RepositoryRoot, a plain one is created. The release hands ownership
// to the caller; otherwise the item would be destroyed with the local pointer.
RepositoryRoot* makeRoot()
{
    ItemFactory* factory = getItemFactory();
    ItemPtr item = factory ? factory->createItem(RepositoryRoot::kClassId, kMagicZVSD) : nullptr;
    if (auto* root = dynamic_cast<RepositoryRoot*>(item.get())) {
        item.release();
        return root;
    }
    return new RepositoryRoot();
}

// A file container item is written in place; a plain file goes through a
// temporary file in the same folder.
bool writesInPlace(const GP::FilePath& path)
{
    return path.kind() == GP::FilePath::KindFile && !path.subPath().empty();
}

// The name is the target's with a dot, a fresh GUID and .tmp added, so two saves of the same file
// do not share a temporary. The file type is copied over because the new path would not otherwise
// carry the target's type.
GP::FilePath temporaryBeside(const GP::FilePath& path)
{
    const std::u16string tag = Guid::create().toText();
    std::string suffix = ".";
    for (char16_t c : tag)
        suffix.push_back(c == u' ' ? '-' : char(c));
    GP::FilePath temporary = GP::FilePath::fromNative(path.nativePath() + suffix + ".tmp");
    temporary.setFileType(path.fileType());
    return temporary;
}

// An existing target is replaced by the rename. The error code overload reports a failure through
// the result instead of throwing.
bool replaceFile(const GP::FilePath& from, const GP::FilePath& to)
{
    std::error_code ec;
    std::filesystem::rename(from.nativePath(), to.nativePath(), ec);
    return !ec;
}

void removeFile(const GP::FilePath& path)
{
    std::error_code ec;
    std::filesystem::remove(path.nativePath(), ec);
}

bool usable(const Preset* preset)
{
    return preset && !preset->isUnread();
}

} // namespace

Repository::Repository() : root_(makeRoot())
{
    root_->addReference();
}

Repository::~Repository()
{
    root_->releaseReference();
    // The root is destroyed only when nobody else holds a reference; otherwise it lives on for its
    // remaining holders.
    if (!root_->isReferenced())
        Item::destroyItem(root_);
}

HItem Repository::getRoot() const
{
    return HItem(root_);
}

Result Repository::write(GP::Stream& stream, WriteContext& context)
{
    return writeItem(*root_, stream, context);
}

// A plain file replaces the target only after the whole write has succeeded, so a failed save
// leaves the earlier file as it was and removes the temporary. A container item is written
// directly and has no such fallback.
Result Repository::save(const GP::FilePath& original, WriteContext& context)
{
    GP::FilePath path(original);
    if (!path.fileType())
        path.setFileType(GP::FileType::builtin(0));

    if (writesInPlace(path)) {
        GP::FileStream file;
        if (!file.open(path, GP::IStorage::ModeWrite, 0))
            return Result::FileOpenFailed;
        const Result r = write(file, context);
        file.close();
        return r;
    }

    const GP::FilePath temporary = temporaryBeside(path);
    Result r;
    {
        GP::FileStream file;
        if (!file.open(temporary, GP::IStorage::ModeWrite, 0)) {
            removeFile(temporary);
            return Result::FileOpenFailed;
        }
        r = write(file, context);
        // The write can succeed while the stream has gone bad; this turns that case into a failure
        // before the temporary can replace the target.
        if (r.succeeded() && !file.isGood())
            r = Result::StreamFailed;
        // The file is closed before the rename below, since an open file may refuse to be renamed
        // on Windows.
        file.close();
    }
    if (!r.succeeded()) {
        removeFile(temporary);
        return r;
    }
    if (!replaceFile(temporary, path)) {
        removeFile(temporary);
        return Result::FileOpenFailed;
    }
    return r;
}

Result Repository::write(GP::Stream& stream)
{
    WriteContext context;
    return write(stream, context);
}

Result Repository::save(const GP::FilePath& path)
{
    WriteContext context;
    return save(path, context);
}

Result Repository::reserved1()
{
    return Result::StreamFailed;
}

Result Repository::reserved2()
{
    return Result::StreamFailed;
}

Result Repository::read(GP::Stream& stream, ReadContext& context)
{
    // A context can be used for several reads, so skipped items noted by an earlier one are
    // dropped first.
    context.clearSkippedItems();
    return readItem(*root_, stream, context);
}

Result Repository::load(const GP::FilePath& path, ReadContext& context)
{
    GP::FileStream file;
    if (!file.open(path, GP::IStorage::ModeRead, 0))
        return Result::FileOpenFailed;
    return read(file, context);
}

Result Repository::read(GP::Stream& stream)
{
    ReadContext context;
    return read(stream, context);
}

Result Repository::load(const GP::FilePath& path)
{
    ReadContext context;
    return load(path, context);
}

bool Repository::loadPresetContent(HPreset preset, GP::Stream& stream, ReadContext& context,
                                   uint32_t depth)
{
    if (!preset.isValid())
        return false;
    return loadSkippedItem(*preset.get(), stream, context, depth).succeeded();
}

// Works on a copy, so loading leaves the caller's registry as it was. The copy is declared before
// the context and is therefore destroyed after it, which keeps the pointer valid for the context's
// whole life.
bool Repository::loadPresetContent(HPreset preset, GP::Stream& stream,
                                   const SkippedItemRegistry& registry, uint32_t depth)
{
    if (!preset.isValid())
        return false;
    SkippedItemRegistry copy(registry);
    ReadContext context;
    context.setSkippedItemRegistry(&copy);
    return loadPresetContent(preset, stream, context, depth);
}

bool Repository::loadPresetContent(HPreset preset, const GP::FilePath& path, ReadContext& context,
                                   uint32_t depth)
{
    if (!preset.isValid())
        return false;
    GP::FileStream file;
    if (!file.open(path, GP::IStorage::ModeRead, 0))
        return false;
    return loadPresetContent(preset, file, context, depth);
}

bool Repository::loadPresetContent(HPreset preset, const GP::FilePath& path,
                                   const SkippedItemRegistry& registry, uint32_t depth)
{
    if (!preset.isValid())
        return false;
    GP::FileStream file;
    if (!file.open(path, GP::IStorage::ModeRead, 0))
        return false;
    return loadPresetContent(preset, file, registry, depth);
}

bool Repository::hasUnreadContent(HItem item, bool recursive) const
{
    return item.isValid() && item.get()->hasUnreadContent(recursive);
}

// Returns an empty handle when the parent is missing or still unread.
HPreset Repository::createPreset(HItem parent)
{
    if (!parent.isValid() || parent.get()->isUnread())
        return HPreset();
    return HPreset(parent.get()->createChild(Preset::kClassId, kMagicZVSD));
}

void Repository::presets(ItemIterator<HPreset>& iterator, int32_t depthLimit) const
{
    iterator.reset(root_, depthLimit);
}

bool Repository::setPresetContentPacked(HPreset preset, bool packed)
{
    Preset* p = preset.preset();
    return usable(p) && p->setContentPacked(packed);
}

bool Repository::setAuthoringApp(HPreset preset, uint32_t applicationId,
                                 const PA::VersionNumber& version)
{
    Preset* p = preset.preset();
    if (!usable(p))
        return false;
    p->setAuthoringApp(applicationId, version);
    return true;
}

ControllerPage* Repository::addControllerPage(HPreset preset)
{
    Preset* p = preset.preset();
    return usable(p) ? p->addControllerPage() : nullptr;
}

ControllerPageList* Repository::getControllerPages(HPreset preset)
{
    Preset* p = preset.preset();
    return usable(p) ? p->getControllerPages() : nullptr;
}

// Stricter than the other calls: unread content anywhere below the preset also makes it fail, so
// the reader is not given partial data.
bool Repository::getPresetChunkData(HPreset preset, const ChunkReader& reader)
{
    Preset* p = preset.preset();
    // Skipped content is loaded first (loadPresetContent).
    if (!usable(p) || p->hasUnreadContent(true))
        return false;
    return p->getChunkData(reader);
}

bool Repository::setPresetChunkData(HPreset preset, const ChunkWriter& writer, bool deferred)
{
    Preset* p = preset.preset();
    return p && p->setChunkData(writer, deferred);
}

SoundInfoItemData* Repository::getSoundInfo(HPreset preset)
{
    Preset* p = preset.preset();
    return p ? p->getSoundInfo() : nullptr;
}

void Repository::setSoundInfo(HPreset preset, const SoundInfoItemData& data)
{
    if (Preset* p = preset.preset())
        p->setSoundInfo(data);
}

} // namespace ZV::SOUND
