// Controller-assignment files: which automation slot each of the 128 MIDI
// controllers drives, and eight of the MIDI preferences.
//
// Layout, little-endian: the header "CC FileV1" (uint32 length and bytes),
// an int32 version, 128 int32 automation indices (-1 for none), then the
// preferences as int32: controller range 100, controller button even, data
// entry, data-entry controller, use operator A, operator-select controller,
// send channel, ratio fine tuning. Version 0 files carry one more int32
// after use operator A and one after ratio fine tuning. Files of the
// predecessor ("CC File") name predecessor parameters, which are
// translated.

#include <array>
#include <set>

#include "AutomationMap.h"
#include "OrvAtomicFile.h"
#include "OrvStream.h"
#include "OrvStreamMessages.h"
#include "System/FileStream_GP.h"
#include "System/FileType_GP.h"
#include "UIA/FileDialog_UIA.h"

namespace {

constexpr const char* kCurrentHeader = "CC FileV1";
constexpr const char* kPredecessorHeader = "CC File";
constexpr int32_t kVersion = 100;
constexpr int32_t kControllers = 128;
constexpr int32_t kAutomationIndexLimit = 1094;
constexpr const char16_t* kTypeName = u"Orv Controller Assignment";

// The controller-assignment file type registered at start-up, found by its
// extension; All Files when it is not registered.
const ZV::GP::FileType* controllerFileType()
{
    const ZV::GP::FileType* type = ZV::GP::FileType::findByExtension(u"ovc");
    if (type && type->name() == kTypeName) return type;
    return ZV::GP::FileType::builtin(ZV::GP::FileType::AllFiles);
}

ZV::GP::FilePath typed(const ZV::GP::FilePath& path)
{
    ZV::GP::FilePath copy = path;
    copy.setFileType(controllerFileType());
    return copy;
}

bool perCornerGroup(int32_t group)
{
    return group == kGroupSound || group == kGroupOperatorCorner || group == kGroupFMMatrix;
}

}  // namespace

bool OrvStream::writeControllerAssignment(const ZV::GP::FilePath& path)
{
    IOrvControllerAssignments* midi = owner->getMidi();
    if (!midi) return false;
    OrvAtomicFile out;
    if (!out.open(typed(path))) return false;
    ZV::GP::Stream& s = out.stream();
    s.setByteOrder(ZV::GP::Stream::LittleEndian);
    s.writeString(kCurrentHeader);
    s.writeInt32(kVersion);
    for (int32_t c = 0; c < kControllers; ++c) s.writeInt32(midi->getControllerAssignment(c));
    const OrvControllerFilePreferences p = midi->getControllerFilePreferences();
    s.writeInt32(p.controllerRange100 ? 1 : 0);
    s.writeInt32(p.controllerButtonEven ? 1 : 0);
    s.writeInt32(p.dataEntry ? 1 : 0);
    s.writeInt32(p.dataEntryController);
    s.writeInt32(p.useOperatorA ? 1 : 0);
    s.writeInt32(p.operatorSelectController);
    s.writeInt32(p.sendChannel);
    s.writeInt32(p.ratioFineTuning ? 1 : 0);
    return out.commit();
}

bool OrvStream::readControllerAssignment(const ZV::GP::FilePath& path)
{
    IOrvControllerAssignments* midi = owner->getMidi();
    if (!midi) return false;
    ZV::GP::FileStream file;
    if (!file.open(typed(path), ZV::GP::IStorage::ModeRead, ZV::GP::FileStorage::LockNone)) return false;
    file.setByteOrder(ZV::GP::Stream::LittleEndian);
    std::string header;
    readString(file, header);
    const bool predecessor = header == kPredecessorHeader;
    if (!predecessor && header != kCurrentHeader) return false;
    const int32_t version = file.readInt32();

    // The whole file is read before anything is applied: a file cut short
    // changes nothing.
    std::array<int32_t, kControllers> assignments{};
    std::set<int32_t> seen;
    for (int32_t c = 0; c < kControllers; ++c) {
        const int32_t x = file.readInt32();
        // An automation slot is driven by at most one controller, the
        // lowest-numbered one that names it.
        int32_t a = seen.insert(x).second ? x : -1;
        if (predecessor && a >= 0) {
            a = owner->veyParameterIndexMap(a);
            // Per-corner values have no single slot a controller could drive.
            if (a >= 0 && perCornerGroup(automationSlot(a).group)) a = -1;
        }
        assignments[c] = a >= 0 && a < kAutomationIndexLimit ? a : -1;
    }
    OrvControllerFilePreferences p = midi->getControllerFilePreferences();
    p.controllerRange100 = file.readInt32() != 0;
    p.controllerButtonEven = file.readInt32() != 0;
    p.dataEntry = file.readInt32() != 0;
    p.dataEntryController = file.readInt32();
    p.useOperatorA = file.readInt32() != 0;
    if (version == 0) file.readInt32();
    p.operatorSelectController = file.readInt32();
    p.sendChannel = file.readInt32();
    p.ratioFineTuning = file.readInt32() != 0;
    if (version == 0) file.readInt32();
    if (!file.isGood()) return false;

    for (int32_t c = 0; c < kControllers; ++c) midi->setControllerAssignment(c, assignments[c]);
    midi->setControllerFilePreferences(p);
    midi->rebuildControllerTables();
    return true;
}

ZV::GP::FilePath OrvStream::dialogFolder(const ZV::GP::FilePath& remembered)
{
    if (!remembered.isUnset()) return remembered;
    ZV::GP::FilePath folder;
    ZV::GP::FilePath::userFolder(folder, true, u"Orv");
    return folder;
}

namespace {

// Runs the controller file dialog; true with the chosen path when confirmed.
bool chooseControllerFile(const ZV::GP::FilePath& folder, const char16_t* title, int32_t mode,
                          ZV::UIA::Window* parent, ZV::GP::FilePath& chosen)
{
    ZV::UIA::FileDialog dialog;
    dialog.setInitialFolder(folder);
    dialog.addFileType(controllerFileType());
    dialog.setTitle(title);
    if (!dialog.run(mode, parent)) return false;
    chosen = dialog.resultPath();
    return true;
}

}  // namespace

void OrvStream::saveControllerAssignment()
{
    ZV::GP::FilePath chosen;
    if (!chooseControllerFile(dialogFolder(lastControllerFolder), u"Save Controller Assignment",
                              ZV::UIA::FileDialog::ModeSave, owner->getEditorWindow(), chosen))
        return;
    if (writeControllerAssignment(chosen))
        lastControllerFolder.setPath(chosen.toString(true));
    else
        showStreamMessage("Error writing!\n");
}

void OrvStream::loadControllerAssignment()
{
    ZV::GP::FilePath chosen;
    if (!chooseControllerFile(dialogFolder(lastControllerFolder), u"Load Controller Defines",
                              ZV::UIA::FileDialog::ModeOpen, owner->getEditorWindow(), chosen))
        return;
    if (readControllerAssignment(chosen))
        lastControllerFolder.setPath(chosen.toString(true));
    else
        showStreamMessage("Wrong File-Format.\n");
}
