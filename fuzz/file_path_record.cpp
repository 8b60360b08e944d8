// Stored file-path records from outside data: every layout version, both
// byte orders, followed by a field that must still be readable.
#include <cstdint>
#include <vector>

#include "System/FilePath_GP.h"
#include "System/FileType_GP.h"
#include "System/MemoryStream_GP.h"

using namespace ZV::GP;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FileType::registerBuiltinTypes();
    std::vector<uint8_t> bytes(data, data + size);
    for (int32_t order : {1, 2}) {
        MemoryStream s;
        s.memoryStorage().openExternal(IStorage::ModeRead, bytes.data(), bytes.size());
        s.setByteOrder(order);
        FilePath p;
        p.read(s);
        p.read(s);
        // What was read must write again.
        MemoryStream out;
        out.memoryStorage().open(IStorage::ModeReadWrite, 0, 256);
        p.write(out);
        FilePath parent;
        p.getParent(parent);
    }
    return 0;
}
