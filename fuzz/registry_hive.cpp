// Hive files of the registry stand-in: arbitrary bytes stand in for a user
// hive on disk; every key and value it yields is listed and read back, and a
// key found in it is read through RegistryKey as strings and numbers.

#include "System/Registry2_GP.h"
#include "registry/RegistryStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Store = ZV::Platform::Registry;

namespace {

const std::string& folder()
{
    static const std::string f = [] {
        char tmpl[] = "/tmp/orv-fuzz-hive-XXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    return f;
}

void walk(const std::u16string& path, int depth)
{
    if (depth > 8)
        return;
    for (const auto& name : Store::valueNames(Store::Hive::User, Store::View::Native, path)) {
        Store::Value v;
        Store::readValue(Store::Hive::User, Store::View::Native, path, name, v);
        ZV::GP::RegistryKey key;
        if (key.open(path, 0x09)) {
            std::u16string text;
            uint32_t number = 0;
            key.readString(name, text);
            key.readUInt(name, number);
        }
    }
    for (const auto& sub : Store::subKeyNames(Store::Hive::User, Store::View::Native, path))
        walk(path.empty() ? sub : path + u"\\" + sub, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = folder() + "/user.reg";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // Pointing the store at the folder again makes it read the file afresh.
    Store::setRoots(folder(), folder() + "/machine");
    walk(u"", 0);
    return 0;
}
