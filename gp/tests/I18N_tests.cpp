/*
 * Compiles a small .po text with msgfmt, feeds the resulting bytes to the catalog parser, and
 * checks lookup, caching, language choice and text formatting on top of it. Data runs from
 * compileCatalog either straight into parse, or through a CatalogModule that setLanguage selects
 * before a Catalog is built by domain name. The current language is process-wide state, so a test
 * that sets it holds a LanguageReset. The later tests need no catalog file: they use the fallback
 * in which a text without a translation is its own key, or drive Format and formatWithInt
 * directly.
 */
#include "System/I18N_GP.h"

#include "System/MemoryStorage_GP.h"
#include "System/MessageBox_GP.h"
#include "System/Stream_GP.h"
#include "System/String_GP.h"
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using namespace ZV::GP;
namespace fs = std::filesystem;

// One folder per test: CTest runs the tests of this file side by side, and
// each compiles its catalogs under the same file names.
fs::path testFolder()
{
    // The base folder comes from the environment when it is set and is /tmp otherwise. Outside a
    // running test current_test_info() is null, and the folder is then called "none".
    const char* base = std::getenv("ORV_TEST_TMP");
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "none";
    fs::path folder = fs::path(base != nullptr ? base : "/tmp") / "gp_i18n" / name;
    fs::create_directories(folder);
    return folder;
}

// Compiles a small .po text with msgfmt in the given byte order.
std::vector<std::uint8_t> compileCatalog(const std::string& endianness)
{
    const fs::path folder = testFolder();
    const fs::path po = folder / "test.po";
    const fs::path mo = folder / ("test_" + endianness + ".mo");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file. With a named stream the text could still sit in its buffer when msgfmt
    // opens the file.
    std::ofstream(po) << "msgid \"\"\n"
                         "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                         "msgid \"Save\"\n"
                         "msgstr \"Sichern\"\n\n"
                         "msgid \"Open file\"\n"
                         "msgstr \"Datei \xC3\xB6" "ffnen\"\n\n"
                         "msgid \"%1% files\"\n"
                         "msgstr \"%1% Dateien\"\n\n"
                         "msgid \"One voice\"\n"
                         "msgid_plural \"Many voices\"\n"
                         "msgstr[0] \"Eine Stimme\"\n"
                         "msgstr[1] \"Viele Stimmen\"\n";
    const std::string command = "msgfmt --endianness=" + endianness + " -o '" + mo.string() + "' '" + po.string() + "'";
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one. The command is printed so that a failure can be repeated by hand.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(mo, std::ios::binary);
    // Stream buffer iterators copy the raw bytes. Formatted extraction would skip bytes that look
    // like white space and shift every offset in the catalog.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes the bytes by value so that the buffer the storage borrows lives until the parser is done
// and the caller's vector stays unchanged. The returned map is used after that buffer is gone, so
// its texts must not point into it.
I18N::MessageMap parse(std::vector<std::uint8_t> bytes)
{
    MemoryStorage storage;
    EXPECT_TRUE(storage.openExternal(IStorage::ModeRead, bytes.data(), bytes.size()));
    Stream stream(&storage);
    I18N::MessageMap map;
    I18N::parseCatalog(map, stream);
    return map;
}

// A resource module holding one catalog, registered for the test's life as
// the build step registers the embedded tables.
struct CatalogModule {
    // The order of these members matters: entry takes the address and size of bytes, and module
    // takes the address of entry, so each must be constructed before the next. A copied or moved
    // object would still have a module pointing at the old entry.
    std::vector<std::uint8_t> bytes;
    ZV::Platform::ResourceEntry entry;
    ZV::Platform::ResourceModule module;
    explicit CatalogModule(std::vector<std::uint8_t> mo, const char* name = "application_DEU")
        : bytes(std::move(mo))
        , entry{"LOCA", name, 0, false, bytes.data(), bytes.size()}
        , module("i18n_tests_catalogs", &entry, 1)
    {
    }
};

// Clears the process-wide language when the test's scope ends, also when a failed ASSERT returns
// early, so that later tests in the same process start without one.
struct LanguageReset {
    ~LanguageReset() { I18N::setLanguage(nullptr, nullptr); }
};

TEST(I18NCatalog, ParsesMsgfmtOutputInBothByteOrders)
{
    for (const char* endianness : {"little", "big"}) {
        const I18N::MessageMap map = parse(compileCatalog(endianness));
        // The .po text has five entries: the header with its empty msgid, and "Save", "Open file",
        // "%1% files" and "One voice", which are the four counted here.
        EXPECT_EQ(map.size(), 4u) << endianness; // the header entry is not entered
        EXPECT_EQ(map.at("Save"), "Sichern");
        // The literal is split because a hex escape takes in every hex digit that follows: without
        // the gap the two letters f would become part of the escape.
        EXPECT_EQ(map.at("Open file"), "Datei \xC3\xB6" "ffnen");
        EXPECT_EQ(map.at("One voice"), "Eine Stimme"); // only the singular forms count
        EXPECT_EQ(map.count(""), 0u);
    }
}

TEST(I18NCatalog, LoadsFromTheResourceLayerAndTranslates)
{
    LanguageReset reset;
    CatalogModule resources(compileCatalog("big"));
    I18N::setLanguage(&resources.module, "DEU");
    ASSERT_STREQ(I18N::language(), "DEU");

    I18N::Catalog catalog("application");
    EXPECT_EQ(catalog.entryCount(), 4u);
    // The cache goes by the address of the key, so the key is a static array: both calls below
    // pass the same pointer, and it stays valid as long as the cache may hold it.
    static const char open[] = "Open file";
    const std::u16string& text = I18N::translate(catalog, open);
    EXPECT_EQ(text, u"Datei \u00F6ffnen");
    EXPECT_EQ(&I18N::translate(catalog, open), &text); // cached by the literal
    static const char missing[] = "Not in the catalog";
    EXPECT_EQ(I18N::translate(catalog, missing), u"Not in the catalog");

    static const char files[] = "%1% files";
    // The catalog turns the key into "%1% Dateien" first, and the argument is filled in
    // afterwards, so a translation is free to move its directives.
    I18N::Format format = catalog.format(files);
    EXPECT_EQ((format % 12).str(), u"12 Dateien");

    // Another domain has no resource: every text is its key.
    I18N::Catalog other("lib");
    EXPECT_EQ(other.entryCount(), 0u);
    EXPECT_EQ(I18N::translate(other, open), u"Open file");
}

TEST(I18NCatalog, NoLanguageMeansEmptyCatalogs)
{
    LanguageReset reset;
    CatalogModule resources(compileCatalog("little"));
    I18N::setLanguage(nullptr, nullptr);
    EXPECT_EQ(I18N::language(), nullptr);
    I18N::Catalog catalog("application");
    EXPECT_EQ(catalog.entryCount(), 0u);
    static const char save[] = "Save";
    EXPECT_EQ(I18N::translate(catalog, save), u"Save");
}

TEST(I18NCatalog, ModuleWithoutCodeTakesTheUserLanguage)
{
    LanguageReset reset;
    const char* saved = std::getenv("LC_ALL");
    // The value is copied at once, since setenv may invalidate the pointer that getenv returned.
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // An empty catalog is enough here, as only the choice of the language code is checked and no
    // Catalog is built.
    CatalogModule resources({});
    I18N::setLanguage(&resources.module, nullptr);
    EXPECT_STREQ(I18N::language(), "DEU");
    setenv("LC_ALL", "pt_BR.UTF-8", 1);
    // An empty code is treated like a null one: the user's locale decides. The Portuguese locale
    // ends up as "ENG", while the German one above gave "DEU".
    I18N::setLanguage(&resources.module, "");
    EXPECT_STREQ(I18N::language(), "ENG");
    I18N::setLanguage(&resources.module, "A-very-long-language-code");
    EXPECT_STREQ(I18N::language(), "A-very-long-lan"); // at most 15 characters
    if (saved != nullptr)
        setenv("LC_ALL", savedValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(I18NCatalog, SameTextDifferentLiteralsAreCachedApart)
{
    I18N::Catalog catalog("application");
    static const char first[] = "Same";
    static const char second[] = "Same";
    // Both arrays hold equal text at different addresses, so the cache has two entries and returns
    // references to two separate strings.
    const std::u16string& a = I18N::translate(catalog, first);
    const std::u16string& b = I18N::translate(catalog, second);
    EXPECT_EQ(a, b);
    EXPECT_NE(&a, &b);
}

TEST(I18NCatalog, DamagedCatalogsNeverReadOutsideTheData)
{
    std::vector<std::uint8_t> good = compileCatalog("little");
    // Wrong magic and a non-zero revision load nothing.
    std::vector<std::uint8_t> badMagic = good;
    // Inverting one byte leaves a magic number that matches neither byte order, so the parser
    // cannot mistake the data for a catalog of the other kind.
    badMagic[0] ^= 0xFF;
    EXPECT_TRUE(parse(badMagic).empty());
    std::vector<std::uint8_t> badRevision = good;
    // In the little-endian file byte 4 is the lowest byte of the revision, so the revision becomes
    // 1.
    badRevision[4] = 1;
    EXPECT_TRUE(parse(badRevision).empty());
    // Every truncation and a huge count stay inside the buffer (the sanitizers
    // watch the reads) and keep what was read before the damage.
    for (std::size_t size = 0; size < good.size(); size += 3) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_LE(parse(cut).size(), 4u);
    }
    std::vector<std::uint8_t> hugeCount = good;
    // Bytes 8 to 10 are the low three bytes of the entry count, which raises it to at least
    // 0xFFFFFF, or 16777215, far more than the data can hold.
    hugeCount[8] = hugeCount[9] = hugeCount[10] = 0xFF;
    // Entries past the real ones read whatever lies inside the data; the real
    // ones stay.
    EXPECT_EQ(parse(hugeCount).at("Save"), "Sichern");
    std::vector<std::uint8_t> wildOffset = good;
    // Reads the low two bytes of the key table's offset, which is enough for a file this small.
    const std::uint32_t keys = wildOffset[12] | wildOffset[13] << 8;
    // Each table record is 8 bytes, a length and then an offset. Adding 8 skips the first record,
    // 4 skips the length, and 3 reaches the offset's highest byte, so the string seems to start
    // about 2 GB into the data.
    wildOffset[keys + 8 + 4 + 3] = 0x7F; // offset of the second key string
    const I18N::MessageMap partial = parse(wildOffset);
    EXPECT_LT(partial.size(), 4u);
}

TEST(I18NCatalog, TranslateFromManyThreads)
{
    I18N::Catalog catalog("application");
    // All threads use the same eight addresses, so they compete to create and read the same cache
    // entries.
    static const char keys[8][8] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"};
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread counts in its own element of a vector that is never resized, so the
            // counters need no lock. They are read only after the joins.
            for (int round = 0; round < 200; ++round)
                for (const auto& key : keys)
                    if (I18N::translate(catalog, key) != String::fromUtf8(key))
                        ++mismatches[t];
        });
    for (auto& thread : threads)
        thread.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

TEST(I18NFormat, DirectivesArgumentsAndErrors)
{
    EXPECT_EQ((I18N::Format(u"%1% of %2%") % 3 % 8).str(), u"3 of 8");
    EXPECT_EQ((I18N::Format(u"%2%-%1%") % 3 % 8).str(), u"8-3");
    EXPECT_EQ((I18N::Format(u"%d%% of %s") % 50 % u"all").str(), u"50% of all");
    // A surplus argument throws as soon as it is fed in, without a call to str(). A missing
    // argument, as on the next line, is only noticed when str() builds the text.
    EXPECT_THROW(I18N::Format(u"%1%") % 1 % 2, I18N::FormatError);
    EXPECT_THROW((I18N::Format(u"%1% and %2%") % 1).str(), I18N::FormatError);

    EXPECT_EQ(formatWithInt(u"Step %d of 32", 7), u"Step 7 of 32");
    EXPECT_EQ(formatWithInt(u"%1% voices", -3), u"-3 voices");
    // Unlike Format, formatWithInt replaces the directive and leaves "%%" as it is.
    EXPECT_EQ(formatWithInt(u"100%% and %d", 1), u"100%% and 1");
    EXPECT_EQ(formatWithInt(u"no directive", 1), u"no directive");
}

TEST(I18NFormat, OnlyTheFirstFormatErrorIsReported)
{
    RecordingMessageBoxSink sink;
    ScopedMessageBoxSink scope(sink);
    static const char key[] = "%1% and %2%";
    try {
        (I18N::Format(u"%1% and %2%") % 1).str();
    } catch (const I18N::FormatError& error) {
        EXPECT_EQ(I18N::translateOrReport(error, key), u"%1% and %2%");
        EXPECT_EQ(I18N::translateOrReport(error, key), u"%1% and %2%");
    }
    // Two reports of the same error leave one box. This also catches a Format that does not throw,
    // because the handler would then be skipped and the count would be 0.
    ASSERT_EQ(sink.boxes().size(), 1u);
    EXPECT_NE(sink.boxes()[0].text.find(u"Internationalization exception:\n"), std::u16string::npos);
    EXPECT_NE(sink.boxes()[0].text.find(u"( '%1% and %2%' )"), std::u16string::npos);
}

} // namespace
