// Loads arbitrary bytes as a repository: a whole read written back, and a
// filtered read whose skipped preset content is loaded afterwards.

#include <cstddef>
#include <cstdint>

#include "Sound/Context_SOUND.h"
#include "Sound/Preset_SOUND.h"
#include "Sound/Repository_SOUND.h"
#include "Sound/RepositoryFactory_SOUND.h"
#include "System/MemoryStream_GP.h"

using namespace ZV;

// Runs two independent loads over one input stream, with a rewind between them. The first reads
// everything and writes it back; the second keeps only listed classes and then fetches the content
// of each preset on demand. The second runs whether or not the first succeeded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = [] {
        SOUND::setItemFactory(&SOUND::RepositoryFactory::getInstance());
        return true;
    }();
    (void)installed;

    GP::MemoryStream in;
    in.memoryStorage().openExternal(GP::IStorage::ModeRead, const_cast<uint8_t*>(data), size);
    {
        SOUND::Repository repository;
        if (repository.read(in).succeeded()) {
            GP::MemoryStream out;
            out.memoryStorage().open(GP::IStorage::ModeReadWrite, 0, 4096);
            repository.write(out);
        }
    }

    in.memoryStorage().seek64(0, GP::IStorage::SeekBegin);
    SOUND::Repository scan;
    SOUND::ReadContext context;
    // In this mode the classes added below are the ones read; frames passed over are noted in the
    // context's registry.
    context.setClassFilterMode(SOUND::ReadContext::ReadListed);
    context.addFilterClass(108, SOUND::kMagicZVSD);
    context.addFilterClass(SOUND::Preset::kClassId, SOUND::kMagicZVSD);
    if (!scan.read(in, context).succeeded())
        return 0;
    SOUND::ItemIterator<SOUND::HPreset> presets;
    for (scan.presets(presets, -1); presets.getCurrent().isValid(); presets.next()) {
        const SOUND::HPreset preset = presets.getCurrent();
        // Needs the same stream and context as the scan, since the registry describes frames found
        // in that stream.
        scan.loadPresetContent(preset, in, *context.skippedItemRegistry(), 2);
        // The callback takes nothing from the stream and reports success.
        scan.getPresetChunkData(preset, [](GP::Stream&, uint64_t) { return true; });
    }
    return 0;
}
