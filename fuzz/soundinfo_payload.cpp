// The sound-info payload reader over arbitrary bytes; a record that reads is
// written again and must read back equal.

#include "SoundInfo/SoundInfo_SOUNDINFO.h"

#include "Sound/Context_SOUND.h"
#include "Sound/ItemProperties_SOUND.h"

#include "System/MemoryStorage_GP.h"
#include "System/MemoryStream_GP.h"
#include "System/Stream_GP.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ZV;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GP::MemoryStorage memory;
    memory.openExternal(GP::IStorage::ModeRead, const_cast<std::uint8_t*>(data), size);
    GP::Stream stream(&memory);
    SOUND::ReadContext readContext;
    SOUND::SoundInfo info;
    if (info.readBinary(stream, readContext) != SOUND::Result(SOUND::Result::Ok))
        return 0;

    SOUND::ItemProperties view;
    info.writeProperties(view);
    SOUND::SoundInfo fromView;
    fromView.readProperties(view);

    GP::MemoryStream out;
    out.memoryStorage().open(GP::IStorage::ModeReadWrite, 0, 1024);
    SOUND::WriteContext writeContext;
    info.writeBinary(out, writeContext);
    out.memoryStorage().seek(0, GP::IStorage::SeekBegin);
    SOUND::SoundInfo again;
    // A read record holds no more than three bank-path entries and no empty
    // words, so its own payload reads back to the same record.
    if (again.readBinary(out, readContext) != SOUND::Result(SOUND::Result::Ok) || !(again == info))
        std::abort();
    return 0;
}
