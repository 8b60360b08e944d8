/*
 * Lets tests drive OrvStream against memory and recorded state. In-memory streams supply and
 * capture file bytes, while FakeStreamOwner answers the owner interface by handing out its own
 * public members. StreamTest joins the parts: SetUp points the owner at the edit buffer and an
 * install folder under root, redirects XDG_DATA_HOME and installs the two sinks. A test then
 * scripts its inputs, builds a stream on &streamOwner, runs it and reads back what was recorded.
 * Nothing here clears the records between runs within one test, so a test that counts calls twice
 * has to clear them itself.
 */
#pragma once
// Stand-ins for the file service's neighbours and a fixture that gives each
// test an edit buffer, a private application-data folder, recorded message
// boxes and scripted file dialogs.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EditBufferFakes.h"
#include "OrvStream.h"
#include "System/FileType_GP.h"
#include "System/MemoryStream_GP.h"
#include "System/MessageBox_GP.h"
#include "UIA/FileDialog_UIA.h"

// Bytes written through a typed stream, and a stream that reads them back.
class ByteWriter {
public:
    ByteWriter() { stream.memoryStorage().open(ZV::GP::IStorage::ModeReadWrite, 0, 4096); }
    explicit ByteWriter(int32_t byteOrder) : ByteWriter() { stream.setByteOrder(byteOrder); }
    ZV::GP::Stream& operator*() { return stream; }
    ZV::GP::Stream* operator->() { return &stream; }
    std::string bytes()
    {
        // The write position serves as the length, so the result ends where the last write or seek
        // left the stream; seeking back before this call shortens it.
        const auto n = static_cast<std::size_t>(stream.getStorage()->tell64());
        return std::string(reinterpret_cast<const char*>(stream.memoryStorage().data()), n);
    }

private:
    ZV::GP::MemoryStream stream;
};

class ByteReader {
public:
    explicit ByteReader(std::string data, int32_t byteOrder = ZV::GP::Stream::LittleEndian) : bytes(std::move(data))
    {
        // Uses the member, because the parameter has already been moved from.
        stream.memoryStorage().openExternal(ZV::GP::IStorage::ModeRead, bytes.data(), bytes.size());
        stream.setByteOrder(byteOrder);
    }
    ZV::GP::Stream& operator*() { return stream; }
    ZV::GP::Stream* operator->() { return &stream; }

private:
    // Declared before the stream so that it is built first and destroyed last; the pointer given
    // to openExternal then stays valid for the stream's whole life.
    std::string bytes;
    ZV::GP::MemoryStream stream;
};

// The MIDI part's 128 assignments and the file preferences, with the
// limits the real one applies.
class FakeControllerAssignments : public IOrvControllerAssignments {
public:
    std::array<int32_t, 128> assignment;
    OrvControllerFilePreferences preferences;
    int32_t rebuilds = 0;

    FakeControllerAssignments() { assignment.fill(-1); }
    // The index is not checked here, so c must be 0..127; only the setter ignores values outside
    // that range.
    int32_t getControllerAssignment(int32_t c) const override { return assignment[static_cast<std::size_t>(c)]; }
    void setControllerAssignment(int32_t c, int32_t a) override
    {
        if (c >= 0 && c < 128) assignment[static_cast<std::size_t>(c)] = a;
    }
    void rebuildControllerTables() override { ++rebuilds; }
    OrvControllerFilePreferences getControllerFilePreferences() const override { return preferences; }
    void setControllerFilePreferences(const OrvControllerFilePreferences& p) override
    {
        // The new record is taken whole, then each out-of-range field falls back to its old value
        // on its own. With a stored data entry controller of 6, passing 200 together with send
        // channel 5 keeps the 6 and still accepts the 5.
        const OrvControllerFilePreferences old = preferences;
        preferences = p;
        if (p.dataEntryController < 0 || p.dataEntryController > 127)
            preferences.dataEntryController = old.dataEntryController;
        if (p.operatorSelectController < 0 || p.operatorSelectController > 127)
            preferences.operatorSelectController = old.operatorSelectController;
        if (p.sendChannel < 1 || p.sendChannel > 16) preferences.sendChannel = old.sendChannel;
    }
};

// Records every message it is handed and recognises those whose first byte
// is 0x43.
class RecordingSysEx : public IOrvSysEx {
public:
    struct Call {
        std::string bytes;
        std::u16string file;
    };
    std::vector<Call> calls;
    int32_t receive(const uint8_t* message, int32_t count, const ZV::GP::FilePath& file) override
    {
        // The call is stored before the first byte is judged, so rejected messages are recorded
        // too. The bytes are copied and stay readable after the caller's buffer is gone.
        calls.push_back({std::string(reinterpret_cast<const char*>(message), static_cast<std::size_t>(count)),
                         file.completePath()});
        // The count is tested first so that an empty message is answered with 0 without reading
        // message[0].
        return count > 0 && message[0] == 0x43 ? 1 : 0;
    }
};

class ScriptedConversionSetup : public IOrvConversionDialogSetup {
public:
    bool choose = true;
    OrvConversionMap offered;
    std::vector<std::u16string> offeredFolders;
    int32_t runs = 0;
    bool chooseBatchFolders(OrvConversionMap& map) override
    {
        // The map is filled even when the answer is false, so a caller has to go by the returned
        // value and not by the map's contents.
        map = offered;
        return choose;
    }
    void offerFolderToDatabase(const ZV::GP::FilePath& folder, int32_t) override
    {
        offeredFolders.push_back(folder.toString(true));
    }
    bool runBatchConversion(const OrvConversionMap& map) override
    {
        // Counts the attempt before looking at the map: a run with an empty map returns false but
        // still raises the count.
        ++runs;
        return !map.empty();
    }
};

class FakeStreamOwner : public IOrvStreamOwner {
public:
    // Borrowed, not owned; null until SetUp assigns it.
    OrvEditBuffer* editBuffer = nullptr;
    std::unique_ptr<std::array<OrvProgram, kProgramBankSize>> bank = std::make_unique<std::array<OrvProgram, kProgramBankSize>>();
    FakeControllerAssignments midi;
    RecordingSysEx sysEx;
    ScriptedConversionSetup conversion;
    ZV::GP::FilePath installDir;
    int32_t mainInstances = 1;
    std::unique_ptr<OrvMacroTables> shared = std::make_unique<OrvMacroTables>();
    std::unique_ptr<OrvArpeggiatorMacroTable> own = std::make_unique<OrvArpeggiatorMacroTable>();
    bool memoryProtect = false;
    // -1 means setHiRes was never called; afterwards it holds 0 or 1, so a test can tell "switched
    // off" from "left alone".
    int32_t hiRes = -1;

    OrvEditBuffer* getEditBuffer() override { return editBuffer; }
    OrvProgram* getProgramBank() override { return bank->data(); }
    IOrvControllerAssignments* getMidi() override { return &midi; }
    IOrvSysEx* getSysEx() override { return &sysEx; }
    IOrvConversionDialogSetup* getConversionDialogSetup() override { return &conversion; }
    ZV::UIA::Window* getEditorWindow() override { return nullptr; }
    ZV::GP::FilePath getInstallDir() override { return installDir; }
    int32_t getMainInstanceCount() override { return mainInstances; }
    OrvMacroTables& getSharedMacros() override { return *shared; }
    // Without ownTable this is the same table that getSharedMacros exposes, so a change made
    // through one shows in the other.
    OrvArpeggiatorMacroTable& getArpeggiatorMacros(bool ownTable) override { return ownTable ? *own : shared->arpeggiator; }
    void setMemoryProtect(bool on) override { memoryProtect = on; }
    void setHiRes(bool on, bool) override { hiRes = on ? 1 : 0; }
    // Predecessor parameters n map to automation index n + 1; 9999 has none.
    int32_t veyParameterIndexMap(int32_t n) override { return n < 0 || n == 9999 ? -1 : n + 1; }
};

class StreamTest : public EditBufferTest {
protected:
    void SetUp() override
    {
        EditBufferTest::SetUp();
        // What the library start registers in the program.
        ZV::GP::FileType::registerBuiltinTypes();
        std::filesystem::create_directories(root);
        // The value is copied into a string because the following setenv may invalidate the
        // pointer from getenv. An unset variable is kept apart from an empty one, so TearDown can
        // restore either.
        const char* old = std::getenv("XDG_DATA_HOME");
        savedDataHome = old ? std::optional<std::string>(old) : std::nullopt;
        // The environment belongs to the whole process, so tests using this fixture must not run
        // side by side in one process.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        make();
        streamOwner.editBuffer = buffer.get();
        streamOwner.installDir.setDirectory(ZV::GP::FilePath::fromNative((root / "install").string()).fullPath(), true);
        messages = std::make_unique<ZV::GP::ScopedMessageBoxSink>(boxes);
        dialogs = std::make_unique<ZV::UIA::ScopedFileDialogSink>(dialog);
    }
    void TearDown() override
    {
        // The sinks are taken down in the reverse order of their installation, while the recorders
        // they refer to still exist.
        dialogs.reset();
        messages.reset();
        if (savedDataHome)
            setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        EditBufferTest::TearDown();
    }

    std::vector<std::u16string> boxTexts() const
    {
        std::vector<std::u16string> out;
        for (const auto& b : boxes.boxes()) out.push_back(b.text);
        return out;
    }
    static std::string slurp(const std::filesystem::path& p)
    {
        // Binary mode and the buffer iterators keep every byte, including line ends and zeros. A
        // file that cannot be opened gives an empty string, not an error.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void spit(const std::filesystem::path& p, const std::string& bytes)
    {
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the caller opens the file. An existing file is replaced.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    ZV::GP::FilePath pathOf(const std::filesystem::path& p) const { return ZV::GP::FilePath::fromNative(p.string()); }

    std::optional<std::string> savedDataHome;
    FakeStreamOwner streamOwner;
    ZV::GP::RecordingMessageBoxSink boxes;
    ZV::UIA::ScriptedFileDialogSink dialog;
    // Declared after boxes and dialog, so these are destroyed before the sinks they were built on,
    // even if TearDown did not reset them.
    std::unique_ptr<ZV::GP::ScopedMessageBoxSink> messages;
    std::unique_ptr<ZV::UIA::ScopedFileDialogSink> dialogs;
};
