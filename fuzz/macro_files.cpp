// Reads arbitrary bytes as each kind of page macro and scans them for
// system-exclusive messages: no read may crash or reach outside its data,
// and a macro that was read must write again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "OrvMacros.h"
#include "OrvStream.h"
#include "SilentMessages.h"
#include "System/MemoryStream_GP.h"

using namespace ZV;

namespace {

// Counts what the scan hands to the import; bounds the message size.
class CheckingSysEx : public IOrvSysEx {
public:
    int32_t receive(const uint8_t* message, int32_t count, const GP::FilePath&) override
    {
        // A negative count, one above 5000, or a null message with a positive count ends the run
        // as a finding. A null message with count 0 is accepted.
        if (count < 0 || count > 5000 || (count > 0 && !message))
            std::abort();
        // Testing count first keeps message[0] from being read in an empty message. Answers 1 for
        // messages that start with 0x43 and 0 for others, so the scan meets both results.
        return count > 0 && message[0] == 0x43;
    }
};

// The least an OrvStream needs for a scan: only getSysEx() hands out a working object, and most
// other getters return null or a neutral value.
class ScanOwner : public IOrvStreamOwner {
public:
    CheckingSysEx sysEx;
    OrvEditBuffer* getEditBuffer() override { return nullptr; }
    OrvProgram* getProgramBank() override { return nullptr; }
    IOrvControllerAssignments* getMidi() override { return nullptr; }
    IOrvSysEx* getSysEx() override { return &sysEx; }
    IOrvConversionDialogSetup* getConversionDialogSetup() override { return nullptr; }
    UIA::Window* getEditorWindow() override { return nullptr; }
    GP::FilePath getInstallDir() override { return {}; }
    int32_t getMainInstanceCount() override { return 1; }
    // There is no table to return a reference to, so a scan that asks for one aborts; the same
    // holds for the arpeggiator table below.
    OrvMacroTables& getSharedMacros() override { std::abort(); }
    OrvArpeggiatorMacroTable& getArpeggiatorMacros(bool) override { std::abort(); }
    void setMemoryProtect(bool) override {}
    void setHiRes(bool, bool) override {}
    int32_t veyParameterIndexMap(int32_t) override { return -1; }
};

// Starts each macro type from a new stream at the first byte and a default-constructed macro. A
// failed read is a normal outcome and ends here; only a macro that was read must be writable.
template <typename Macro>
void readAndRewrite(const uint8_t* data, size_t size)
{
    GP::MemoryStream in;
    // The cast drops const only to fit the parameter type; the storage is opened for reading.
    in.memoryStorage().openExternal(GP::IStorage::ModeRead, const_cast<uint8_t*>(data), size);
    Macro macro;
    if (macro.read(in)) {
        GP::MemoryStream out;
        out.memoryStorage().open(GP::IStorage::ModeReadWrite, 0, 4096);
        if (!macro.write(out))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OrvFuzz::silenceMessageBoxes();

    readAndRewrite<OrvEnvelopeMacro>(data, size);
    readAndRewrite<OrvFMMatrixMacro>(data, size);
    readAndRewrite<OrvMicrotuneMacro>(data, size);
    readAndRewrite<OrvEffectMacro>(data, size);
    readAndRewrite<OrvArpeggiatorMacro>(data, size);

    ScanOwner owner;
    OrvStream stream(&owner);
    GP::MemoryStream in;
    in.memoryStorage().openExternal(GP::IStorage::ModeRead, const_cast<uint8_t*>(data), size);
    // The result is ignored: the checks take place in CheckingSysEx::receive(), which the scan
    // calls through the owner.
    stream.scanSysEx(in);
    return 0;
}
