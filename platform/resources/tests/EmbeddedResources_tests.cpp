/*
 * Checks lookups against resources linked into the test program as the module platform_tests, and
 * registration against a table built by hand. The text helper turns an entry's bytes into a
 * string, so a missing entry shows up as a readable mismatch instead of a null access. The first
 * two tests depend on the embedded files, while the third brings its own data.
 */
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <string>

using namespace ZV::Platform;

namespace {

std::string text(const ResourceEntry* e)
{
    return e ? std::string(reinterpret_cast<const char*>(e->data), e->size) : "<missing>";
}

} // namespace

TEST(EmbeddedResources, FoundByTypeAndNameOrIdWithoutRegardToCase)
{
    ModuleHandle module = findResourceModule("platform_tests");
    ASSERT_NE(module, nullptr);

    EXPECT_EQ(text(findResource(module, "Main", "FRM")), "FORM-MAIN");
    EXPECT_EQ(text(findResource(module, "MAIN", "frm")), "FORM-MAIN");
    EXPECT_EQ(text(findResource(nullptr, "main", "Frm")), "FORM-MAIN") << "null searches every module";

    const ResourceEntry* picture = findResource(module, 101u, "PICTURE");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size, 10u);
    EXPECT_EQ(picture->data[0], 0x89);
    // 101 + 0x10000 is 0x10065, and its low 16 bits are 0x65, again 101; both calls return the
    // same table entry, so the pointers are equal.
    EXPECT_EQ(findResource(module, 101u + 0x10000u, "picture"), picture) << "identifiers are 16-bit";
    EXPECT_EQ(findResource(module, "#101", "PICTURE"), picture);

    // An empty file still has an entry, so a size of 0 is distinct from a null result.
    const ResourceEntry* empty = findResource(module, "Empty", "TEXT");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size, 0u);
    EXPECT_EQ(text(findResource(module, "greeting", "text")), "hello");
}

TEST(EmbeddedResources, MissingOnesAreNull)
{
    ModuleHandle module = findResourceModule("platform_tests");
    EXPECT_EQ(findResource(module, "Main", "PICTURE"), nullptr) << "the type must match";
    // Entry 101 has hasId set, and the name match skips such entries; only "#101" reaches it as
    // text.
    EXPECT_EQ(findResource(module, "101", "PICTURE"), nullptr) << "a number is an identifier, not a name";
    EXPECT_EQ(findResource(module, 102u, "PICTURE"), nullptr);
    EXPECT_EQ(findResource(module, "Mai", "FRM"), nullptr);
    EXPECT_EQ(findResource(module, static_cast<const char*>(nullptr), "FRM"), nullptr);
    EXPECT_EQ(findResource(module, "Main", nullptr), nullptr);
    EXPECT_EQ(findResourceModule("no such module"), nullptr);
}

TEST(EmbeddedResources, ModulesRegisterAndLeave)
{
    static const std::uint8_t bytes[] = {1, 2, 3};
    const ResourceEntry entries[] = {{"ZZTEST", "Late", 0, false, bytes, sizeof bytes}};
    {
        // The inner block bounds the module's lifetime: its destructor unlinks it before the last
        // two checks, while entries and bytes outlive it.
        ResourceModule late("late module", entries, 1);
        EXPECT_EQ(findResourceModule("late module"), &late);
        EXPECT_EQ(findResource(nullptr, "late", "zztest"), &entries[0]);
    }
    EXPECT_EQ(findResourceModule("late module"), nullptr);
    EXPECT_EQ(findResource(nullptr, "late", "zztest"), nullptr);
}
