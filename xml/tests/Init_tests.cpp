/*
 * Checks the version test and the start and stop of the XML library. Assertions are made to throw
 * for these tests, so that a refused call can be caught.
 */
#include "XML/Init_XML.h"

#include "XML/Document_XML.h"

#include "System/Assertion_GP.h"

#include <gtest/gtest.h>

using namespace ZV::XML;
using ZV::GP::Assertion;

namespace {

// The flag is shared by the whole process, so the destructor switches it off again for the tests
// that follow.
class ThrowingAssertions : public ::testing::Test {
protected:
    ThrowingAssertions() { Assertion::throwsExceptions = true; }
    ~ThrowingAssertions() override { Assertion::throwsExceptions = false; }
};

} // namespace

// Both numbers must match exactly. A difference of one in the lowest digit is refused, and so is a
// higher or a lower upper half of the build.
TEST_F(ThrowingAssertions, VersionAndBuildMustMatch)
{
    EXPECT_NO_THROW(checkVersion(0x2000000, 0x70002));
    const struct {
        std::uint32_t version, build;
    } refused[] = {
        {0x2030000, 0x70002}, {0x2000001, 0x70002}, {0x2000000, 0x70003},
        {0x2000000, 0x60002}, {0x2000000, 0x80002}, {0x2000000, 0x7FFF0002},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.build);
        EXPECT_THROW(checkVersion(c.version, c.build), Assertion::exception);
    }
}

TEST_F(ThrowingAssertions, SecondStartIsAnAssertionAndRestartWorks)
{
    ASSERT_TRUE(isLibraryInitialised());  // started by the test environment
    EXPECT_THROW(initLibrary(libraryVersion, buildInterface), Assertion::exception);

    // One exit is enough here, so the refused second start did not count as another start.
    exitLibrary();
    EXPECT_FALSE(isLibraryInitialised());
    exitLibrary();  // a second exit does nothing
    // Besides being checked, this leaves the library running for later tests in the same process.
    EXPECT_TRUE(initLibrary(libraryVersion, buildInterface));
    EXPECT_TRUE(isLibraryInitialised());
    Document document;
    EXPECT_TRUE(document.create("works"));
}
