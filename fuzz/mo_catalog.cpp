// Parses a GNU gettext catalog from arbitrary bytes.

#include <cstddef>
#include <cstdint>

#include "System/I18N_GP.h"
#include "System/MemoryStream_GP.h"

using namespace ZV;

// Parses each input into an empty message map and ignores the result, so only a crash or a
// sanitizer report counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GP::MemoryStream in;
    in.memoryStorage().openExternal(GP::IStorage::ModeRead, const_cast<uint8_t*>(data), size);
    GP::I18N::MessageMap messages;
    GP::I18N::parseCatalog(messages, in);
    return 0;
}
