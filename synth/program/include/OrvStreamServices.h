#pragma once
// What the file service (OrvStream) needs of the instrument and its other
// parts: the edit buffer and program bank, the MIDI part's controller
// assignments and preferences, the system-exclusive import, the macro
// tables, the conversion dialogs and a few instrument settings.
//
// The program model sits below those parts in the build, so it sees each of
// them through the small interfaces below; the instrument implements
// IOrvStreamOwner and hands out the others. Tests use recording fakes.
//
// Threads: GUI thread only.

#include <cstdint>
#include <map>

#include "OrvMacros.h"
#include "System/FilePath_GP.h"

class OrvEditBuffer;
class OrvProgram;

namespace ZV::UIA {
class Window;
}

// The eight MIDI preferences a controller-assignment file carries, in the
// file's order. The instrument's other MIDI preferences (velocity mode,
// controller dump, MIDI learn) are not part of it.
struct OrvControllerFilePreferences {
    bool controllerRange100 = false;    // "Pref Controller Range 100"
    bool controllerButtonEven = false;  // "Pref Controller Button Even"
    bool dataEntry = false;             // "Pref Data Entry"
    int32_t dataEntryController = 6;    // "Pref Data Entry Ctrl"
    bool useOperatorA = false;          // "Pref Use OpA"
    int32_t operatorSelectController = 9;  // "Pref Op Select Ctrl"
    int32_t sendChannel = 1;            // "Pref Send MIDI Channel"
    bool ratioFineTuning = false;       // "Pref Ratio Fine Tuning"
};

// The MIDI part's controller assignments: controller 0..127 to automation
// index 0..1093, or -1 for none.
class IOrvControllerAssignments {
public:
    virtual ~IOrvControllerAssignments() = default;
    // Callers pass controllers 0..127 only.
    virtual int32_t getControllerAssignment(int32_t controller) const = 0;
    // Callers pass -1 or 0..1093; the derived tables change only with
    // rebuildControllerTables.
    virtual void setControllerAssignment(int32_t controller, int32_t automationIndex) = 0;
    virtual void rebuildControllerTables() = 0;
    virtual OrvControllerFilePreferences getControllerFilePreferences() const = 0;
    // Stores the values and leaves the other MIDI preferences alone; a
    // controller number outside 0..127 or a channel outside 1..16 keeps the
    // current one. Rebuilds the derived controller tables.
    virtual void setControllerFilePreferences(const OrvControllerFilePreferences& preferences) = 0;
};

// The system-exclusive import.
class IOrvSysEx {
public:
    virtual ~IOrvSysEx() = default;
    // One message without its 0xF0 and 0xF7 (the first byte is the
    // manufacturer or universal identifier) and the file it came from;
    // non-zero when it was recognised and acted on.
    virtual int32_t receive(const uint8_t* message, int32_t count, const ZV::GP::FilePath& file) = 0;
};

// Orders paths by their complete text, sub path included.
struct OrvFilePathLess {
    bool operator()(const ZV::GP::FilePath& a, const ZV::GP::FilePath& b) const
    {
        return a.completePath() < b.completePath();
    }
};

// Source file to destination file of a batch conversion.
using OrvConversionMap = std::map<ZV::GP::FilePath, ZV::GP::FilePath, OrvFilePathLess>;

// The shared set-up of the conversion dialogs of the preset database.
class IOrvConversionDialogSetup {
public:
    virtual ~IOrvConversionDialogSetup() = default;
    // Asks for the source and destination folders and fills the map with
    // one entry per file to convert; false when the user cancels.
    virtual bool chooseBatchFolders(OrvConversionMap& map) = 0;
    // Offers to add the folder to the database's user folders when the
    // database does not know it.
    virtual void offerFolderToDatabase(const ZV::GP::FilePath& folder, int32_t flag) = 0;
    // Converts every entry behind a progress window; false for an empty map.
    virtual bool runBatchConversion(const OrvConversionMap& map) = 0;
};

class IOrvStreamOwner {
public:
    static constexpr int32_t kProgramBankSize = 128;

    virtual ~IOrvStreamOwner() = default;
    virtual OrvEditBuffer* getEditBuffer() = 0;
    // The first of kProgramBankSize bank programs, stored one after another.
    virtual OrvProgram* getProgramBank() = 0;
    virtual IOrvControllerAssignments* getMidi() = 0;
    virtual IOrvSysEx* getSysEx() = 0;
    virtual IOrvConversionDialogSetup* getConversionDialogSetup() = 0;
    // The editor's main window, parent of the dialogs; null without editor.
    virtual ZV::UIA::Window* getEditorWindow() = 0;
    // The installation folder (setting "InstallDir").
    virtual ZV::GP::FilePath getInstallDir() = 0;
    // The process-wide number of main instrument instances.
    virtual int32_t getMainInstanceCount() = 0;
    virtual OrvMacroTables& getSharedMacros() = 0;
    // The instance's own arpeggiator macros when own is true, else the shared ones.
    virtual OrvArpeggiatorMacroTable& getArpeggiatorMacros(bool own) = 0;
    virtual void setMemoryProtect(bool on) = 0;
    virtual void setHiRes(bool on, bool storeSetting) = 0;
    // The current automation index of a predecessor parameter, or -1.
    // (Predecessor programs are read through the edit buffer's owner.)
    virtual int32_t veyParameterIndexMap(int32_t veyIndex) = 0;
};
