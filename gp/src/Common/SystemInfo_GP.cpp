/*
 * Builds a description of the host: operating system, language, processor and computer name.
 * collect() drives the work, first asking the platform for the OS identity and then handing
 * hostCpuid to queryProcessor as a callable, so the decoding there depends only on the register
 * values it receives. The per-core and per-package counts left by queryProcessor are then divided
 * into the online processor count, so the processor query has to come first.
 */
#include "System/SystemInfo_GP.h"
#include "system/SystemQuery.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace ZV::GP {

SystemInfo& SystemInfo::instance()
{
    static SystemInfo info;
    return info;
}

CpuidRegisters SystemInfo::hostCpuid(uint32_t leaf, uint32_t subleaf)
{
    CpuidRegisters r;
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
    (void)subleaf;
#endif
    return r;
}

int32_t SystemInfo::languageFromLocale(std::string_view name)
{
    // Drops territory, encoding and modifier: "de_DE.UTF-8" becomes "de", and "C.UTF-8" becomes
    // "C", which counts as English. With no separator the whole name is kept.
    const std::string_view code = name.substr(0, name.find_first_of("_.@"));
    if (code.empty() || code == "C" || code == "POSIX" || code == "en")
        return kEnglish;
    if (code == "fr")
        return kFrench;
    if (code == "de")
        return kGerman;
    if (code == "ja")
        return kJapanese;
    if (code == "es")
        return kCastilian;
    if (code == "it")
        return kItalian;
    return kOtherLanguage;
}

void SystemInfo::parseRelease(std::string_view release, uint32_t& major, uint32_t& minor,
                              uint32_t& build)
{
    uint32_t parts[3] = {0, 0, 0};
    std::size_t i = 0;
    for (int p = 0; p < 3; ++p) {
        uint64_t v = 0;
        bool any = false;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
            v = v * 10 + uint32_t(release[i] - '0');
            // Clamping after each digit keeps the next multiplication well inside 64 bits, so a
            // long run of digits saturates instead of wrapping.
            if (v > 0xFFFFFFFFu)
                v = 0xFFFFFFFFu;
            ++i;
            any = true;
        }
        // A part without digits ends the parse and leaves itself and the later parts at 0:
        // "6.8.0-45-generic" gives 6, 8, 0, and "6.x" gives 6, 0, 0.
        if (!any)
            break;
        parts[p] = uint32_t(v);
        if (i >= release.size() || release[i] != '.')
            break;
        ++i;
    }
    major = parts[0];
    minor = parts[1];
    build = parts[2];
}

void SystemInfo::queryProcessor(const Cpuid& cpuid)
{
    const CpuidRegisters l0 = cpuid(0, 0);
    const uint32_t maxBasic = l0.eax;
    char vendor[13] = {};
    // Leaf 0 spreads the vendor text over EBX, EDX and ECX in that order; the thirteenth byte
    // stays zero for strcmp.
    std::memcpy(vendor + 0, &l0.ebx, 4);
    std::memcpy(vendor + 4, &l0.edx, 4);
    std::memcpy(vendor + 8, &l0.ecx, 4);

    CpuidRegisters l1;
    if (maxBasic >= 1) {
        l1 = cpuid(1, 0);
        // Only the base family and model fields are read, without the extended ones, so both stay
        // within 0 to 15.
        cpuFamily = (l1.eax >> 8) & 0xF;
        cpuModel = (l1.eax >> 4) & 0xF;
        cpuStepping = l1.eax & 0xF;
        if (l1.edx & (1u << 23)) cpuFeatures |= kMMX;
        if (l1.edx & (1u << 25)) cpuFeatures |= kSSE;
        if (l1.edx & (1u << 26)) cpuFeatures |= kSSE2;
        if (l1.ecx & (1u << 0)) cpuFeatures |= kSSE3;
        if (l1.ecx & (1u << 9)) cpuFeatures |= kSSSE3;
        if (l1.ecx & (1u << 19)) cpuFeatures |= kSSE41;
        if (l1.ecx & (1u << 20)) cpuFeatures |= kSSE42;
        if (l1.ecx & (1u << 28)) cpuFeatures |= kAVX;
        if (l1.ecx & (1u << 13)) cpuCapabilities |= kCompareExchange16;
    }
    const bool severalLogicalPerPackage = (l1.edx & (1u << 28)) != 0;

    const uint32_t maxExtended = cpuid(0x80000000u, 0).eax;
    CpuidRegisters ext;
    cpuBrand.clear();
    if (maxExtended != 0) {
        ext = cpuid(0x80000001u, 0);
        if (ext.edx & (1u << 29)) cpuCapabilities |= kLongMode;
        if (ext.edx & (1u << 20)) cpuCapabilities |= kNoExecute;
        char brand[49] = {};
        // Three leaves of 16 bytes fill 48 of the 49 bytes, leaving a terminator; leaf 0x80000003
        // lands at offset 16.
        for (uint32_t leaf = 0x80000002u; leaf <= 0x80000004u && leaf <= maxExtended; ++leaf) {
            const CpuidRegisters b = cpuid(leaf, 0);
            char* out = brand + (leaf - 0x80000002u) * 16;
            std::memcpy(out + 0, &b.eax, 4);
            std::memcpy(out + 4, &b.ebx, 4);
            std::memcpy(out + 8, &b.ecx, 4);
            std::memcpy(out + 12, &b.edx, 4);
        }
        const char* start = brand;
        // Stops at the terminator too, so an all-blank brand ends up empty and takes the fallback
        // text.
        while (*start == ' ')
            ++start;
        cpuBrand = start;
    }
    if (cpuBrand.empty())
        cpuBrand = "<Unkown>";

    if (std::strcmp(vendor, "GenuineIntel") == 0) {
        cpuVendorId = kIntel;
        if (cpuFamily == 6)
            cpuGeneration = cpuModel < 13 ? 1 : 3;
        else if (cpuFamily == 15)
            cpuGeneration = 2;
        if (severalLogicalPerPackage) {
            const uint32_t logicalPerPackage = (l1.ebx >> 16) & 0xFF;
            logicalPerCore = logicalPerPackage;
            if (maxBasic > 3) {
                // The field holds the count minus one, so the divisor below is at least 1. With 16
                // logical processors and a field of 7, this gives 8 cores of 2 logical processors.
                coresPerPackage = ((cpuid(4, 0).eax >> 26) & 0x3F) + 1;
                if (coresPerPackage > 1)
                    cpuCapabilities |= kSeveralCoresPerPackage;
                logicalPerCore = logicalPerPackage / coresPerPackage;
                if (logicalPerCore > 1)
                    cpuCapabilities |= kSeveralLogicalPerCore;
            }
        }
    } else if (std::strcmp(vendor, "AuthenticAMD") == 0) {
        cpuVendorId = kAMD;
        if (cpuFamily == 6)
            cpuGeneration = 4;
        else if (cpuFamily == 15)
            cpuGeneration = 5;
        if (ext.ecx & (1u << 6)) cpuFeatures |= kSSE4a;
        if (ext.edx & (1u << 30)) cpuFeatures |= kExtended3DNow;
        if (maxExtended > 0x80000007u) {
            const uint32_t ecx = cpuid(0x80000008u, 0).ecx;
            const uint32_t shift = (ecx >> 12) & 0xF;
            // A nonzero shift is the width of the core id: 4 gives 16 cores. Otherwise the low
            // byte holds the count minus one, so 5 gives 6.
            coresPerPackage = shift ? (1u << shift) : (ecx & 0xFF) + 1;
            if (coresPerPackage > 1)
                cpuCapabilities |= kSeveralCoresPerPackage;
        }
    } else if (std::strcmp(vendor, "CyrixInstead") == 0) {
        cpuVendorId = kCyrix;
    } else if (std::strcmp(vendor, "GenuineTMx86") == 0) {
        cpuVendorId = kTransmeta;
    } else {
        cpuVendorId = kOtherVendor;
    }
    // A processor that reports nothing still counts one of each.
    if (logicalPerCore == 0)
        logicalPerCore = 1;
    if (coresPerPackage == 0)
        coresPerPackage = 1;
}

bool SystemInfo::collect()
{
    Platform::System::OsIdentity os;
    // Failure returns before any member is written.
    if (!Platform::System::queryOsIdentity(os))
        return false;
    osClass = kOsCurrent;
    parseRelease(os.release, osMajorVersion, osMinorVersion, osBuildNumber);

    const char* locale = nullptr;
    // Follows the POSIX precedence; a variable set to an empty string is passed over like an unset
    // one.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = std::getenv(var);
        if (locale && *locale)
            break;
    }
    language = languageFromLocale(locale ? locale : "");

    logicalProcessors = Platform::System::onlineProcessors();
    queryProcessor(&SystemInfo::hostCpuid);
    // 16 online processors with 2 per core give 8 cores, and 8 cores per package then give 1
    // package. A quotient of 0 is raised to 1.
    physicalCores = logicalPerCore > 1 ? logicalProcessors / logicalPerCore : logicalProcessors;
    if (physicalCores == 0)
        physicalCores = 1;
    packages = coresPerPackage > 1 ? physicalCores / coresPerPackage : physicalCores;
    if (packages == 0)
        packages = 1;

    computerName.clear();
    for (const char c : os.nodeName) {
        if (!c || computerName.size() >= 255)
            break;
        // Each byte becomes one unit; the unsigned cast keeps bytes above 127 from being
        // sign-extended.
        computerName.push_back(char16_t(static_cast<unsigned char>(c)));
    }
    return true;
}

} // namespace ZV::GP
