// Arbitrary bytes as a file for the sound-info readers: once named as a
// sound-host file (a compressed chunked document), once as a container.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <filesystem>
#include <random>

#include "Sound/RepositoryFactory_SOUND.h"
#include "SoundInfo/AttributeValueSets_SOUNDINFO.h"
#include "SoundInfo/SoundInfoReader_SOUNDINFO.h"
#include "SoundInfo/Vocabularies_SOUNDINFO.h"
#include "System/FilePath_GP.h"
#include "System/FileType_GP.h"
#include "XML/Init_XML.h"

using namespace ZV;

// Writes the input to a temporary file under each of two extensions and hands its path to the
// reader, since the reader works on files and not on streams. The libraries are initialised once,
// on the first input. Each file is removed after its read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Setup and name are tied to one static, so the initialisers have run before any file is read.
    // Despite its name the value is a path prefix, to which the extension is appended directly; no
    // directory is created. The random number makes a clash between parallel processes unlikely.
    static const std::string folder = [] {
        XML::initLibrary(XML::libraryVersion, XML::buildInterface);
        GP::FileType::registerBuiltinTypes();
        SOUND::initAttributeValueSets();
        SOUNDCONVERTER::init(SOUNDCONVERTER::kLibraryVersion, SOUNDCONVERTER::kBuildInterface);
        SOUND::setItemFactory(&SOUND::RepositoryFactory::getInstance());
        const auto base = std::filesystem::temp_directory_path() / ("fuzz-soundinfo-" + std::to_string(std::random_device()()));
        return base.string();
    }();

    for (const char* extension : {".tvx", ".orv"}) {
        const std::string name = folder + extension;
        if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        std::vector<std::unique_ptr<SOUND::SoundInfo>> infos;
        SND::readSoundInfos(GP::FilePath::fromNative(name), infos);
        std::remove(name.c_str());
    }
    return 0;
}
