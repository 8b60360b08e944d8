#pragma once
// OrvStream: the instrument's file service.
//
// It bundles the program's file operations that are not sound-container
// files:
//   - the macro files, which keep the page-macro tables between runs
//     (OrvStream_Macros.cpp);
//   - the controller-assignment files with their MIDI preferences
//     (OrvStream_Controllers.cpp);
//   - the import of system-exclusive dumps from raw and MIDI files and the
//     batch conversion of sound-host files (OrvStream_SysEx.cpp);
//   - the reader of legacy program documents (OrvStream.cpp);
//   - the text reader that every reader of older and foreign data uses.
// It remembers the folders its dialogs last used in the settings store
// ("WorkLastCCAssignDir", "WorkLastSysExDir").
//
// Every file it writes goes to a temporary file beside the target that is
// renamed over it only when everything was written, so a crash or a full
// disk never leaves a half-written file in place of the user's data.
//
// Each instrument creates one while it creates its parts; it reaches the
// instrument only through IOrvStreamOwner. GUI thread only.

#include <string>

#include "OrvStreamServices.h"
#include "System/FilePath_GP.h"

namespace ZV::GP {
class Stream;
}

class OrvStream {
public:
    // Reads the remembered dialog folders from the settings store.
    explicit OrvStream(IOrvStreamOwner* owner);
    // Writes the remembered folders back; an unset one leaves its setting.
    virtual ~OrvStream();
    OrvStream(const OrvStream&) = delete;
    OrvStream& operator=(const OrvStream&) = delete;

    // Reads an int32 length and that many bytes; the text is the bytes up to
    // the first zero byte. A length outside 0..9999 leaves `out` unchanged and
    // reads nothing more. Texts of a byte-order-2 (big-endian, Macintosh)
    // stream get their CR LF pairs turned into LF and their German letters
    // mapped from Mac Roman to Windows-1252. Never fails.
    static void readString(ZV::GP::Stream& stream, std::string& out);

    // --- legacy program documents ---------------------------------------
    // Reads a document of the predecessor or of an older version: bank
    // programs, the edit buffer, controller assignments, author, memory
    // protect, easy-edit values and hi-res mode. `flag` is the conversion
    // option of a closing predecessor program. The stream's byte order is
    // restored on every way out. False for an unknown document, a failing
    // program, more programs than the bank holds (with a message) and a
    // document cut short.
    bool loadProgramFile(ZV::GP::Stream& stream, int32_t flag);

    // --- macro files ------------------------------------------------------
    // Reads the five macro files (user folder, else factory folder) into the
    // tables; only the first main instance does.
    void loadMacroFiles();
    void loadArpeggiatorMacros(bool own, const ZV::GP::FilePath& path);
    // Writes the files whose table holds a modified macro, creating the
    // macro folder as needed. False when one of them could not be written
    // (the user has been told).
    bool saveMacroFiles();
    bool saveArpeggiatorMacros(bool own, const ZV::GP::FilePath& path);
    // The user's and the installation's macro folders.
    static ZV::GP::FilePath userMacroFolder();
    ZV::GP::FilePath factoryMacroFolder() const;

    // --- controller-assignment files --------------------------------------
    bool writeControllerAssignment(const ZV::GP::FilePath& path);
    // False, with nothing changed, when the file cannot be opened, is not a
    // controller-assignment file or is cut short.
    bool readControllerAssignment(const ZV::GP::FilePath& path);
    // The same behind a save or open dialog, with a message on failure.
    void saveControllerAssignment();
    void loadControllerAssignment();

    // --- system-exclusive import and batch conversion ----------------------
    // Lets the user pick a raw or MIDI file and hands every system-exclusive
    // message in it to the import; true when one was recognised.
    bool openSysExFile();
    // Scans an open stream; the two answers say whether a message was found
    // and whether the import recognised one.
    struct SysExScan {
        bool found = false;
        bool recognised = false;
    };
    SysExScan scanSysEx(ZV::GP::Stream& file);
    bool batchConvertTvx();

    const ZV::GP::FilePath& getLastControllerFolder() const { return lastControllerFolder; }
    const ZV::GP::FilePath& getLastSysExFolder() const { return lastSysExFolder; }
    const ZV::GP::FilePath& getLastSysExFile() const { return lastSysExFile; }

private:
    // Reads one macro file's title, version and entries into a table.
    template <typename Table>
    void loadMacroFile(const ZV::GP::FilePath& path, const char* title, const char* failure, Table& table,
                       bool legacyTitle);
    template <typename Table>
    bool saveMacroFile(const ZV::GP::FilePath& path, const char* title, int32_t version, Table& table);
    // The dialog's initial folder: the remembered one, else the user folder.
    static ZV::GP::FilePath dialogFolder(const ZV::GP::FilePath& remembered);

    IOrvStreamOwner* owner = nullptr;
    ZV::GP::FilePath lastControllerFolder;
    ZV::GP::FilePath lastSysExFolder;
    ZV::GP::FilePath lastSysExFile;
};
