// Reads an item tree from arbitrary bytes: whole, filtered with the skipped
// frames loaded afterwards, and written back when the read succeeded.

#include <cstddef>
#include <cstdint>

#include "Sound/Context_SOUND.h"
#include "Sound/Item_SOUND.h"
#include "Sound/RepositoryFactory_SOUND.h"
#include "Sound/TreeIO_SOUND.h"
#include "System/MemoryStream_GP.h"

using namespace ZV;

// Reads the same bytes twice into separate trees. The whole read is written back if it succeeds;
// the filtered read runs in either case and, if it succeeds, goes on to load what it skipped. Both
// use the one input stream, so it is rewound in between.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = [] {
        SOUND::setItemFactory(&SOUND::RepositoryFactory::getInstance());
        return true;
    }();
    (void)installed;

    GP::MemoryStream in;
    in.memoryStorage().openExternal(GP::IStorage::ModeRead, const_cast<uint8_t*>(data), size);

    SOUND::Item root;
    SOUND::ReadContext whole;
    const SOUND::Result r = SOUND::readItem(root, in, whole);
    if (r.succeeded()) {
        GP::MemoryStream out;
        out.memoryStorage().open(GP::IStorage::ModeReadWrite, 0, 4096);
        SOUND::WriteContext wc;
        SOUND::writeItem(root, out, wc);
    }

    in.memoryStorage().seek64(0, GP::IStorage::SeekBegin);
    SOUND::Item partial;
    SOUND::ReadContext filtered;
    filtered.setClassFilterMode(SOUND::ReadContext::ReadListed);
    filtered.addFilterClass(101, SOUND::kMagicZVSD);
    filtered.addFilterClass(108, SOUND::kMagicZVSD);
    // Derives a depth from 1 to 7 from the input size, so different inputs cut the tree at
    // different levels: 14 bytes give 1, 20 bytes give 7.
    filtered.setMaximumDepth(uint32_t(size % 7) + 1);
    if (SOUND::readItem(partial, in, filtered).succeeded()) {
        // Lifted before loading, or the class filter could reject the very frames that are now
        // wanted. The same context is kept because it recorded them.
        filtered.clearClassFilter();
        SOUND::loadSkippedItem(partial, in, filtered, 16);
    }
    return 0;
}
