// Reads arbitrary bytes as a packed sub-tree item and as a preset content
// item, and writes back what was read.

#include <cstddef>
#include <cstdint>

#include "Sound/Context_SOUND.h"
#include "Sound/RepositoryFactory_SOUND.h"
#include "Sound/SubtreeItem_SOUND.h"
#include "Sound/TreeIO_SOUND.h"
#include "System/MemoryStream_GP.h"

using namespace ZV;

namespace {

// Feeds the same bytes to two item types, each with its own stream, item and context, so that
// neither read affects the other. An item that reads successfully is written to a growing memory
// stream and then has its packed state flipped. Write results are not checked; the aim is to run
// the code, not to compare output.
template <class T>
void readAndWrite(const uint8_t* data, size_t size)
{
    GP::MemoryStream in;
    in.memoryStorage().openExternal(GP::IStorage::ModeRead, const_cast<uint8_t*>(data), size);
    T item;
    SOUND::ReadContext context;
    if (SOUND::readItem(item, in, context).succeeded()) {
        GP::MemoryStream out;
        out.memoryStorage().open(GP::IStorage::ModeReadWrite, 0, 4096);
        SOUND::WriteContext wc;
        SOUND::writeItem(item, out, wc);
        // Comes after the write, so the item is first written in the state in which it was read.
        item.setPacked(!item.isPacked());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = [] {
        SOUND::setItemFactory(&SOUND::RepositoryFactory::getInstance());
        return true;
    }();
    (void)installed;
    readAndWrite<SOUND::SubtreeItem>(data, size);
    readAndWrite<SOUND::PresetContentItem>(data, size);
    return 0;
}
