// What the library knows about the machine: system version, the user's
// language, the processor's vendor, features and topology, and the computer's
// name. Filled once by the library initialisation and only read afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ZV::GP {

struct CpuidRegisters {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

class SystemInfo {
public:
    enum OsClass : int32_t { kOsUnknown = 0, kOsBeforeVista = 1, kOsCurrent = 2, kOsCurrent32On64 = 3 };
    enum Language : int32_t {
        kEnglish = 0, kFrench = 1, kGerman = 2, kJapanese = 3, kCastilian = 4, kOtherLanguage = 5,
        kItalian = 6,
    };
    // cpuFeatures bits.
    enum : uint32_t {
        kMMX = 0x1, kSSE = 0x2, kExtended3DNow = 0x4, kSSE2 = 0x8, kSSE3 = 0x10, kSSSE3 = 0x20,
        kSSE4a = 0x40, kSSE41 = 0x80, kSSE42 = 0x100, kAVX = 0x200,
    };
    // cpuCapabilities bits.
    enum : uint32_t {
        kSeveralLogicalPerCore = 0x1, kLongMode = 0x2, kNoExecute = 0x4, kSeveralCoresPerPackage = 0x8,
        kCompareExchange16 = 0x10,
    };
    enum Vendor : int32_t { kOtherVendor = 0, kIntel = 1, kAMD = 2, kCyrix = 5, kTransmeta = 6 };

    int32_t osClass = kOsUnknown;
    uint32_t osMajorVersion = 0, osMinorVersion = 0, osBuildNumber = 0;
    int32_t language = kEnglish;
    uint32_t logicalProcessors = 0, physicalCores = 0, packages = 0;
    uint32_t cpuFeatures = 0, cpuCapabilities = 0;
    int32_t cpuVendorId = kOtherVendor;
    int32_t cpuGeneration = 0;
    uint32_t cpuFamily = 0, cpuModel = 0, cpuStepping = 0;
    uint32_t coresPerPackage = 1, logicalPerCore = 1;
    std::string cpuBrand;
    std::u16string computerName;

    // The process-wide record.
    static SystemInfo& instance();

    // Fills the record from the running system: kernel version (uname), the
    // locale, sysconf and CPUID. The system counts as current (never older
    // than the elevation-aware systems); the version fields hold the kernel's
    // release numbers.
    bool collect();

    using Cpuid = std::function<CpuidRegisters(uint32_t leaf, uint32_t subleaf)>;
    // The processor part of collect, from the given CPUID source.
    void queryProcessor(const Cpuid& cpuid);
    static CpuidRegisters hostCpuid(uint32_t leaf, uint32_t subleaf);

    // Language from a POSIX locale name such as "de_AT.UTF-8"; the C and
    // POSIX locales count as English.
    static int32_t languageFromLocale(std::string_view localeName);
    // "6.1.0-18-amd64" -> 6, 1, 0.
    static void parseRelease(std::string_view release, uint32_t& major, uint32_t& minor,
                             uint32_t& build);

    bool isPreVista() const { return osClass == kOsBeforeVista; }
};

} // namespace ZV::GP
