// The macro files: one file per macro table in the user's "Macros" folder,
// with factory copies in the installation's "Macros" folder.
//
// Layout, little-endian: the title text (uint32 length and bytes), an int32
// version, an int32 count and that many macros in their own stream form.
// A file is rewritten whole as soon as one entry of its table was stored or
// renamed; the others stay untouched.

#include <vector>

#include "OrvAtomicFile.h"
#include "OrvStream.h"
#include "OrvStreamMessages.h"
#include "System/FileStream_GP.h"
#include "System/FileType_GP.h"
#include "System/I18N_GP.h"
#include "System/MessageBox_GP.h"

namespace {

struct MacroFile {
    const char16_t* name;
    const char* title;
    int32_t version;
    const char* readFailure;
    const char* writeFailure;
};

constexpr MacroFile kEnvelopeFile{u"EnvMacros.orv", "Envelope Macros File", 100,
                                  "The file EnvMacros.orv couldn't be read.",
                                  "The file EnvMacros.orv couldn't be written."};
constexpr MacroFile kFMMatrixFile{u"FMMacros.orv", "FMMatrix Macros File", 100,
                                  "The file FMMacros.orv couldn't be read.",
                                  "The file FMMacros.orv couldn't be written."};
constexpr MacroFile kMicrotuneFile{u"MTMacros.orv", "Microtune Macros File", 100,
                                   "The file MTMacros.orv couldn't be read.",
                                   "The file MTMacros.orv couldn't be written."};
constexpr MacroFile kEffectFile{u"FMEffectMacros.orv", "Effect Macros File", 1001,
                                "The file FMEffectMacros couldn't be read.",
                                "The file FMEffectMacros couldn't be written."};
constexpr MacroFile kArpeggiatorFile{u"FMArpeggiatorMacros.orv", "Arpeggiator Macros File", 1000,
                                     "The file FMArpeggiatorMacros couldn't be read.",
                                     "The file FMArpeggiatorMacros couldn't be written."};

ZV::GP::FilePath fileIn(const ZV::GP::FilePath& folder, const char16_t* name)
{
    ZV::GP::FilePath path = folder;
    path.setFileName(name, true);
    // A file storage writes only to a typed path.
    path.setFileType(ZV::GP::FileType::builtin(ZV::GP::FileType::AllFiles));
    return path;
}

ZV::GP::FilePath macrosBelow(ZV::GP::FilePath folder)
{
    if (folder.isUnset()) return folder;
    folder.setDirectory(folder.toString(true) + u"Macros", true);
    return folder;
}

// The user file when it exists, else the factory file.
ZV::GP::FilePath chooseSource(const ZV::GP::FilePath& user, const ZV::GP::FilePath& factory, const char16_t* name)
{
    ZV::GP::FilePath path = fileIn(user, name);
    if (!path.exists() && !factory.isUnset()) path = fileIn(factory, name);
    return path;
}

}  // namespace

void showStreamMessage(const char* key)
{
    ZV::GP::showMessageBox(ZV::GP::I18N::applicationCatalog().translate(key), ZV::GP::ButtonsOK, 0,
                           ZV::GP::IconNone);
}

ZV::GP::FilePath OrvStream::userMacroFolder()
{
    ZV::GP::FilePath folder;
    if (!ZV::GP::FilePath::appDataFolder(folder, true, u"Orv")) return {};
    return macrosBelow(folder);
}

ZV::GP::FilePath OrvStream::factoryMacroFolder() const { return macrosBelow(owner->getInstallDir()); }

template <typename Table>
void OrvStream::loadMacroFile(const ZV::GP::FilePath& path, const char* title, const char* failure, Table& table,
                              bool legacyTitle)
{
    if (!path.exists()) return;
    ZV::GP::FileStream file;
    if (!file.open(path, ZV::GP::IStorage::ModeRead, ZV::GP::FileStorage::LockNone)) return;
    file.setByteOrder(ZV::GP::Stream::LittleEndian);
    std::string found;
    if (legacyTitle)
        readString(file, found);
    else
        found = file.readString();
    if (found != title) {
        showStreamMessage(failure);
        return;
    }
    file.readInt32();  // the version tells nothing the macros do not
    const int32_t count = file.readInt32();
    // The macros' own answers are not examined: a damaged entry keeps what
    // the stream delivered, the others are still read.
    for (int32_t i = 0; i < count && i < Table::kSize; ++i) table[i].read(file);
}

void OrvStream::loadMacroFiles()
{
    if (owner->getMainInstanceCount() > 1) return;
    const ZV::GP::FilePath user = userMacroFolder();
    const ZV::GP::FilePath factory = factoryMacroFolder();
    OrvMacroTables& tables = owner->getSharedMacros();
    auto load = [&](const MacroFile& f, auto& table) {
        loadMacroFile(chooseSource(user, factory, f.name), f.title, f.readFailure, table, false);
    };
    load(kMicrotuneFile, tables.microtune);
    load(kEnvelopeFile, tables.envelope);
    load(kFMMatrixFile, tables.fmMatrix);
    load(kEffectFile, tables.effects);
    loadArpeggiatorMacros(false, chooseSource(user, factory, kArpeggiatorFile.name));
}

void OrvStream::loadArpeggiatorMacros(bool own, const ZV::GP::FilePath& path)
{
    loadMacroFile(path, kArpeggiatorFile.title, kArpeggiatorFile.readFailure, owner->getArpeggiatorMacros(own), true);
}

template <typename Table>
bool OrvStream::saveMacroFile(const ZV::GP::FilePath& path, const char* title, int32_t version, Table& table)
{
    // Writing clears the entries' flags; they are given back when the file
    // does not make it to the disk, so a later save tries again.
    std::vector<bool> wasModified;
    for (int32_t i = 0; i < Table::kSize; ++i) wasModified.push_back(table[i].isModified());

    OrvAtomicFile out;
    bool written = out.open(path);
    if (written) {
        ZV::GP::Stream& s = out.stream();
        s.setByteOrder(ZV::GP::Stream::LittleEndian);
        s.writeString(title);
        s.writeInt32(version);
        s.writeInt32(Table::kSize);
        for (int32_t i = 0; i < Table::kSize; ++i) table[i].write(s);
        written = out.commit();
    }
    if (!written)
        for (int32_t i = 0; i < Table::kSize; ++i) table[i].setFlag(wasModified[static_cast<std::size_t>(i)]);
    return written;
}

bool OrvStream::saveMacroFiles()
{
    const ZV::GP::FilePath user = userMacroFolder();
    OrvMacroTables& tables = owner->getSharedMacros();
    bool allSaved = true;
    auto save = [&](const MacroFile& f, auto& table) {
        if (!table.anyModified()) return;
        // The folders above "Macros" may be missing on a fresh system.
        if (!user.isUnset() && !user.isExistingDirectory()) user.createDirectories(true);
        if (!saveMacroFile(fileIn(user, f.name), f.title, f.version, table)) {
            showStreamMessage(f.writeFailure);
            allSaved = false;
        }
    };
    save(kEnvelopeFile, tables.envelope);
    save(kFMMatrixFile, tables.fmMatrix);
    save(kMicrotuneFile, tables.microtune);
    save(kEffectFile, tables.effects);
    if (!saveArpeggiatorMacros(false, fileIn(user, kArpeggiatorFile.name))) allSaved = false;
    return allSaved;
}

bool OrvStream::saveArpeggiatorMacros(bool own, const ZV::GP::FilePath& path)
{
    OrvArpeggiatorMacroTable& table = owner->getArpeggiatorMacros(own);
    if (!table.anyModified()) return true;
    ZV::GP::FilePath folder(path, ZV::GP::FilePath::KindDirectory);
    if (!folder.isExistingDirectory()) folder.createDirectories(true);
    if (saveMacroFile(path, kArpeggiatorFile.title, kArpeggiatorFile.version, table)) return true;
    showStreamMessage(kArpeggiatorFile.writeFailure);
    return false;
}
