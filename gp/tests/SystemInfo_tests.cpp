/*
 * Tests the processor and system description without depending on the machine at hand. A fake
 * processor holds CPUID answers in a map and hands them to the query as a function, so vendor,
 * feature bits and core counts can be set freely and the decoded fields compared. Locale names and
 * kernel releases are parsed from plain strings in the same spirit. Only the last test collects
 * from the real machine, and it therefore checks little more than lower bounds and non-empty
 * names.
 */
#include "System/SystemInfo_GP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using ZV::GP::CpuidRegisters;
using ZV::GP::SystemInfo;

namespace {

// A processor described by its CPUID leaves; absent leaves answer zeros.
struct FakeCpu {
    std::map<uint32_t, CpuidRegisters> leaves;

    // The twelve letters are spread over EBX, EDX and ECX in that order, so "GenuineIntel" becomes
    // "Genu", "ineI" and "ntel".
    void vendor(const char* v)
    {
        auto& l = leaves[0];
        std::memcpy(&l.ebx, v, 4);
        std::memcpy(&l.edx, v + 4, 4);
        std::memcpy(&l.ecx, v + 8, 4);
    }
    void brand(const char* text)
    {
        // The brand fills three leaves of 16 bytes each. The buffer starts zeroed and takes at
        // most 47 characters, so the text stays terminated.
        char buf[48] = {};
        std::strncpy(buf, text, 47);
        for (uint32_t i = 0; i < 3; ++i) {
            auto& l = leaves[0x80000002u + i];
            std::memcpy(&l.eax, buf + 16 * i, 4);
            std::memcpy(&l.ebx, buf + 16 * i + 4, 4);
            std::memcpy(&l.ecx, buf + 16 * i + 8, 4);
            std::memcpy(&l.edx, buf + 16 * i + 12, 4);
        }
    }
    SystemInfo::Cpuid source() const
    {
        // The function refers to this object, which must outlive it. The subleaf is ignored, so
        // every subleaf of a leaf gives the same answer.
        return [this](uint32_t leaf, uint32_t) {
            auto it = leaves.find(leaf);
            return it == leaves.end() ? CpuidRegisters{} : it->second;
        };
    }
};

// Packs the base fields of leaf 1: family 6, model 14, stepping 3 gives 0x6E3. Model and stepping
// must stay below 16 or they spill into the next field.
constexpr uint32_t signature(uint32_t family, uint32_t model, uint32_t stepping)
{
    return family << 8 | model << 4 | stepping;
}

TEST(SystemInfo, IntelTopologyFeaturesAndBrand)
{
    FakeCpu cpu;
    cpu.vendor("GenuineIntel");
    cpu.leaves[0].eax = 0xB;
    // EBX reports eight logical processors per package in bits 16 to 23. Leaf 4 holds the core
    // count minus one in its top six bits, so 3 means four cores, and 8 / 4 gives two logical
    // processors per core. ECX bits 0, 13 and 19 are SSE3, the 16-byte compare-exchange and
    // SSE4.1.
    cpu.leaves[1] = {signature(6, 14, 3), 8u << 16, (1u << 0) | (1u << 13) | (1u << 19),
                     (1u << 23) | (1u << 25) | (1u << 26) | (1u << 28)};
    cpu.leaves[4].eax = 3u << 26;   // four cores per package
    // Announces the highest extended leaf, which covers the brand leaves and 0x80000001, where EDX
    // bits 29 and 20 stand for long mode and no-execute.
    cpu.leaves[0x80000000u].eax = 0x80000008u;
    cpu.leaves[0x80000001u].edx = (1u << 29) | (1u << 20);
    // The leading blanks must be gone from the decoded brand.
    cpu.brand("   Intel(R) Test CPU @ 3.0GHz");

    SystemInfo info;
    info.queryProcessor(cpu.source());
    EXPECT_EQ(info.cpuVendorId, SystemInfo::kIntel);
    EXPECT_EQ(info.cpuGeneration, 3);
    EXPECT_EQ(info.cpuFamily, 6u);
    EXPECT_EQ(info.cpuModel, 14u);
    EXPECT_EQ(info.cpuStepping, 3u);
    EXPECT_EQ(info.cpuFeatures, SystemInfo::kMMX | SystemInfo::kSSE | SystemInfo::kSSE2 |
                                    SystemInfo::kSSE3 | SystemInfo::kSSE41);
    EXPECT_EQ(info.cpuCapabilities,
              SystemInfo::kLongMode | SystemInfo::kNoExecute | SystemInfo::kCompareExchange16 |
                  SystemInfo::kSeveralCoresPerPackage | SystemInfo::kSeveralLogicalPerCore);
    EXPECT_EQ(info.coresPerPackage, 4u);
    EXPECT_EQ(info.logicalPerCore, 2u);
    EXPECT_EQ(info.cpuBrand, "Intel(R) Test CPU @ 3.0GHz");
}

TEST(SystemInfo, GenerationAndVendorRules)
{
    struct Case {
        const char* vendor;
        uint32_t family, model;
        int32_t vendorId, generation;
    };
    // The Intel rows for models 12 and 13 mark a border: within family 6 the generation changes
    // from 1 to 3 there. Known vendors with other families, and unknown vendors, give generation
    // 0.
    const Case cases[] = {
        {"GenuineIntel", 6, 12, 1, 1}, {"GenuineIntel", 6, 13, 1, 3}, {"GenuineIntel", 15, 2, 1, 2},
        {"GenuineIntel", 5, 2, 1, 0},  {"AuthenticAMD", 6, 1, 2, 4},  {"AuthenticAMD", 15, 1, 2, 5},
        {"AuthenticAMD", 7, 1, 2, 0},  {"CyrixInstead", 6, 1, 5, 0},  {"GenuineTMx86", 6, 1, 6, 0},
        {"SomethingNew", 6, 1, 0, 0},
    };
    for (const Case& c : cases) {
        FakeCpu cpu;
        cpu.vendor(c.vendor);
        // Leaf 1 is the highest basic leaf and the extended ones answer zeros, so the brand falls
        // back to a fixed text and both counts to one.
        cpu.leaves[0].eax = 1;
        cpu.leaves[1].eax = signature(c.family, c.model, 0);
        SystemInfo info;
        info.queryProcessor(cpu.source());
        EXPECT_EQ(info.cpuVendorId, c.vendorId) << c.vendor;
        EXPECT_EQ(info.cpuGeneration, c.generation) << c.vendor << " " << c.family << "/" << c.model;
        EXPECT_EQ(info.cpuBrand, "<Unkown>");
        EXPECT_EQ(info.coresPerPackage, 1u);
        EXPECT_EQ(info.logicalPerCore, 1u);
    }
}

TEST(SystemInfo, AmdCoreCountsAndExtendedFeatures)
{
    struct Case {
        uint32_t ecx;
        uint32_t cores;
    };
    // The low byte of ECX is the core count minus one, so 5 gives six cores. If bits 12 to 15 are
    // not zero they decide instead, as a power of two: 2 gives 1 << 2 = 4 despite the same low
    // byte.
    for (Case c : {Case{5, 6}, Case{2u << 12 | 5, 4}, Case{0, 1}}) {
        FakeCpu cpu;
        cpu.vendor("AuthenticAMD");
        cpu.leaves[0].eax = 1;
        cpu.leaves[1].eax = signature(15, 1, 0);
        cpu.leaves[0x80000000u].eax = 0x80000008u;
        cpu.leaves[0x80000001u] = {0, 0, 1u << 6, 1u << 30};
        cpu.leaves[0x80000008u].ecx = c.ecx;
        SystemInfo info;
        info.queryProcessor(cpu.source());
        EXPECT_EQ(info.coresPerPackage, c.cores) << std::hex << c.ecx;
        EXPECT_EQ((info.cpuCapabilities & SystemInfo::kSeveralCoresPerPackage) != 0, c.cores > 1);
        EXPECT_EQ(info.cpuFeatures, SystemInfo::kSSE4a | SystemInfo::kExtended3DNow);
    }
}

TEST(SystemInfo, LanguageFromLocaleAndReleaseNumbers)
{
    // The language code at the front decides, whatever region, encoding or modifier follows. A
    // language without its own constant gives the general value, while the "C" locale and an empty
    // name count as English.
    const std::pair<const char*, int32_t> locales[] = {
        {"de_AT.UTF-8", SystemInfo::kGerman}, {"nl_NL.UTF-8", SystemInfo::kOtherLanguage},
        {"fr_CA", SystemInfo::kFrench},        {"ja_JP.eucJP", SystemInfo::kJapanese},
        {"es_ES@euro", SystemInfo::kCastilian}, {"it", SystemInfo::kItalian},
        {"en_GB.UTF-8", SystemInfo::kEnglish}, {"C", SystemInfo::kEnglish},
        {"C.UTF-8", SystemInfo::kEnglish},     {"", SystemInfo::kEnglish},
    };
    for (auto [name, lang] : locales)
        EXPECT_EQ(SystemInfo::languageFromLocale(name), lang) << name;

    uint32_t a, b, c;
    // Parsing ends at the dash, so the 18 is not taken for a release number. A part that is
    // missing becomes 0.
    SystemInfo::parseRelease("6.1.0-18-amd64", a, b, c);
    EXPECT_EQ(a, 6u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 0u);
    SystemInfo::parseRelease("5.15", a, b, c);
    EXPECT_EQ(a, 5u);
    EXPECT_EQ(b, 15u);
    EXPECT_EQ(c, 0u);
    // The variable still holds 5 from the call before, so the 0 shows that text without numbers
    // overwrites it.
    SystemInfo::parseRelease("garbage", a, b, c);
    EXPECT_EQ(a, 0u);
}

TEST(SystemInfo, CollectDescribesThisMachine)
{
    SystemInfo info;
    ASSERT_TRUE(info.collect());
    EXPECT_EQ(info.osClass, SystemInfo::kOsCurrent);
    EXPECT_FALSE(info.isPreVista());
    EXPECT_GE(info.logicalProcessors, 1u);
    EXPECT_GE(info.physicalCores, 1u);
    EXPECT_GE(info.packages, 1u);
    EXPECT_FALSE(info.cpuBrand.empty());
    EXPECT_NE(info.cpuBrand.front(), ' ');
    EXPECT_FALSE(info.computerName.empty());
#if defined(__x86_64__)
    // Every x86-64 processor has SSE2; one with SSE3 reports all three bits.
    EXPECT_TRUE(info.cpuFeatures & SystemInfo::kSSE2);
    if (info.cpuFeatures & SystemInfo::kSSE3) {
        EXPECT_EQ(info.cpuFeatures & 0x1A, 0x1Au);
    }
    // This code is itself 64-bit, so the processor running it must have long mode.
    EXPECT_TRUE(info.cpuCapabilities & SystemInfo::kLongMode);
#endif
}

} // namespace
