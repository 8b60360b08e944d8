// Registry keys of their own, for code that needs a key rather than the
// settings store: below the user or the machine root, in the machine's 64-bit
// or 32-bit view, opened for reading, writing or creating, or searched
// read-only across the user key and both machine views.
//
// Keys live in the registry stand-in of the platform layer. The program runs
// without elevation: machine keys open for reading only, so every write below
// the machine root fails, unless an elevated helper has been provided (none is
// on this platform; tests install one to see what it is told).
//
// Every operation holds the registry lock (RegistryLock_GP.h).
#pragma once

#include <cstdint>
#include <string>

namespace ZV::GP {

// An outside helper with the rights to change machine keys. Each operation
// answers 0 on success, as the helper's status codes do.
class IElevatedRegistryHelper {
public:
    virtual ~IElevatedRegistryHelper() = default;
    virtual int32_t setParentPath(const std::u16string& path) = 0;
    virtual int32_t setKeyName(const std::u16string& name) = 0;
    virtual int32_t writeString(const std::u16string& name, const std::u16string& text) = 0;
    virtual int32_t writeUInt(const std::u16string& name, uint32_t value) = 0;
    virtual int32_t readString(const std::u16string& name, std::u16string& text) = 0;
    virtual int32_t readUInt(const std::u16string& name, uint32_t& value) = 0;
    virtual int32_t deleteValue(const std::u16string& name) = 0;
};

// Whether this process may change machine keys itself. It never does here.
bool isProcessElevated();

class RegistryKey {
public:
    enum OpenFlags : uint32_t {
        openRead = 0x01,
        openWrite = 0x02,
        openCreate = 0x04,
        openUser = 0x08,
        openMachine = 0x10,
        openElevated = 0x20,
        openView32 = 0x40,
        openAllViews = 0x80,
        openSkipUser = 0x100,
    };
    enum KeyView : int32_t { viewUser = 0, viewMachine64 = 1, viewMachine32 = 2, viewNone = 3 };

    RegistryKey() = default;
    ~RegistryKey() { reset(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool open(const std::u16string& path, uint32_t flags);
    bool openPath(const std::u16string& path, uint32_t flags) { return open(path, flags); }
    bool isOpen() const;
    void close();
    void reset();

    bool writeString(const std::u16string& name, const std::u16string& text);
    bool writeStringA(const std::string& name, const std::u16string& text);
    bool writeUInt(const std::u16string& name, uint32_t value);
    bool writeUIntA(const std::string& name, uint32_t value);
    bool readString(const std::u16string& name, std::u16string& text);
    bool readStringA(const std::string& name, std::u16string& text);
    bool readUInt(const std::u16string& name, uint32_t& value);
    bool readUIntA(const std::string& name, uint32_t& value);
    bool deleteValue(const std::u16string& name);

    bool setString(const std::u16string& name, const std::u16string& text) { return writeString(name, text); }
    bool setStringA(const std::string& name, const std::u16string& text) { return writeStringA(name, text); }
    bool setUInt(const std::u16string& name, uint32_t value) { return writeUInt(name, value); }
    bool getString(const std::u16string& name, std::u16string& text) { return readString(name, text); }
    bool getUInt(const std::u16string& name, uint32_t& value) { return readUInt(name, value); }
    bool removeValue(const std::u16string& name) { return deleteValue(name); }

    const std::u16string& path() const { return path_; }
    int32_t view() const { return view_; }
    uint32_t flags() const { return flags_; }
    bool isElevatedMode() const { return elevatedMode_; }

    static void initKeys();
    static void exitKeys();
    // Provides the elevated helper (not owned; null: none).
    static void setElevatedHelper(IElevatedRegistryHelper* helper);

    // One opened key of the stand-in: where it is and what it may do.
    struct Handle {
        bool open = false;
        bool machine = false;
        bool view32 = false;
        uint32_t access = 0;
    };

private:
    bool connectHelper();
    void releaseHelper();
    bool isAllViews() const { return (flags_ & (openRead | openAllViews)) == (openRead | openAllViews); }
    bool openElevatedPath();
    template <typename T, typename Convert, typename AskHelper>
    bool readTyped(const std::u16string& name, T& out, Convert convert, AskHelper askHelper);

    std::u16string path_;
    std::u16string parentPath_;
    std::u16string keyName_;
    Handle key_;
    int32_t root_ = 0;   // 0 none, 1 user, 2 machine
    IElevatedRegistryHelper* helper_ = nullptr;
    uint32_t flags_ = 0;
    int32_t view_ = viewNone;
    bool elevatedWrites_ = false;
    bool elevatedMode_ = false;
    Handle userView_, machine64View_, machine32View_;
};

} // namespace ZV::GP
