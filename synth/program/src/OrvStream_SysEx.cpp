// System-exclusive import from raw dumps and standard MIDI files, and the
// batch conversion of sound-host files.
//
// The scan does not follow a MIDI file's structure: every 0xF0 starts a
// message, also inside other events, and the import rejects what it does
// not recognise. A MIDI file only adds the event's length before the data.

#include <array>

#include "OrvStream.h"
#include "OrvStreamMessages.h"
#include "System/FileStream_GP.h"
#include "System/FileType_GP.h"
#include "UIA/FileDialog_UIA.h"

namespace {

constexpr std::size_t kMaxMessage = 5000;
constexpr int32_t kMaxLengthBytes = 4;
constexpr const char16_t* kGroupName = u"Yamaha DX/TX raw sysex/Midi file";

// One byte, when the file still delivers one.
bool nextByte(ZV::GP::Stream& file, uint8_t& byte)
{
    return file.isGood() && file.readBytes(&byte, 1) == 1;
}

// The group of raw dumps and MIDI files registered at start-up, found
// through the raw dump's extension; null when it is not registered.
const ZV::GP::FileTypeGroup* sysExFileGroup()
{
    const ZV::GP::FileType* raw = ZV::GP::FileType::findByExtension(u"syx");
    if (raw && raw->group() && raw->group()->name() == kGroupName) return raw->group();
    return nullptr;
}

}  // namespace

OrvStream::SysExScan OrvStream::scanSysEx(ZV::GP::Stream& file)
{
    SysExScan scan;
    IOrvSysEx* import = owner->getSysEx();

    // "MThd" marks a MIDI file, whose messages carry a length; anything else
    // is scanned from its first byte.
    static constexpr uint8_t kMidiMark[4] = {'M', 'T', 'h', 'd'};
    bool midi = true;
    for (uint8_t expected : kMidiMark) {
        uint8_t b = 0;
        if (!nextByte(file, b) || b != expected) {
            midi = false;
            break;
        }
    }
    if (!midi) file.getStorage()->seek(0, ZV::GP::IStorage::SeekBegin);

    std::array<uint8_t, kMaxMessage> buffer;
    for (;;) {
        uint8_t b = 0;
        bool start = false;
        while (nextByte(file, b))
            if (b == 0xF0) {
                start = true;
                break;
            }
        if (!start) break;

        std::size_t limit = kMaxMessage;
        if (midi) {
            // The event length: at most four bytes of seven bits each,
            // unsigned; a longer one is no length at all.
            uint32_t length = 0;
            int32_t used = 0;
            bool more = true;
            while (more && used < kMaxLengthBytes && nextByte(file, b)) {
                length = length << 7 | (b & 0x7Fu);
                more = (b & 0x80) != 0;
                ++used;
            }
            if (!file.isGood()) break;
            if (more || length > kMaxMessage) continue;  // skipped by scanning on
            limit = length;
        }

        std::size_t count = 0;
        bool cut = false;
        while (count < limit) {
            if (!nextByte(file, b)) {
                cut = true;
                break;
            }
            if (b == 0xF7) break;
            buffer[count++] = b;
        }
        if (cut) break;  // a message cut off by the end of the file is dropped
        scan.found = true;
        if (import && import->receive(buffer.data(), static_cast<int32_t>(count), lastSysExFile) != 0)
            scan.recognised = true;
    }
    return scan;
}

bool OrvStream::openSysExFile()
{
    ZV::UIA::FileDialog dialog;
    dialog.setInitialFolder(dialogFolder(lastSysExFolder));
    if (const ZV::GP::FileTypeGroup* group = sysExFileGroup()) dialog.addFileType(group);
    dialog.setTitle(u"Open SysEx");
    if (!dialog.run(ZV::UIA::FileDialog::ModeOpen, owner->getEditorWindow())) return false;

    lastSysExFile = dialog.resultPath();
    bool result = false;
    ZV::GP::FileStream file;
    if (file.open(lastSysExFile, ZV::GP::IStorage::ModeRead, ZV::GP::FileStorage::LockNone)) {
        const SysExScan scan = scanSysEx(file);
        if (!scan.found)
            showStreamMessage("No Sys-Ex data found in this file.");
        else if (!scan.recognised)
            showStreamMessage("The Sys-Ex data found in this file was not in a recognised format.");
        result = scan.recognised;
    }
    lastSysExFolder.setPath(lastSysExFile.toString(true));
    file.close();
    return result;
}

bool OrvStream::batchConvertTvx()
{
    IOrvConversionDialogSetup* setup = owner->getConversionDialogSetup();
    if (!setup) return false;
    OrvConversionMap map;
    if (!setup->chooseBatchFolders(map) || map.empty()) return false;
    setup->offerFolderToDatabase(ZV::GP::FilePath(map.begin()->second, ZV::GP::FilePath::KindDirectory), 0);
    return setup->runBatchConversion(map);
}
