#pragma once
// Set-up of the sound-container library: the version handshake, the record of
// the host application, and the installed item factory.

#include <cstdint>

#include "PA/VersionNumber_PA.h"

namespace ZV::SOUND {

class ItemFactory;

// Packed as major << 20 | minor << 12 | patch: 1.7.3.
constexpr uint32_t kLibraryVersion = 1077251;
constexpr uint32_t kBuildInterfaceNumber = 0x70002;

// The application that uses the library. New presets, modules and
// application-specific items copy it.
class ApplicationInfo {
public:
    // Stores both values; never fails.
    bool set(uint32_t applicationId, const PA::VersionNumber& version);
    // Id 0 and every version field 0, the flag included.
    void reset();
    uint32_t getApplicationId() const { return applicationId_; }
    PA::VersionNumber getApplicationVersion() const { return applicationVersion_; }
    PA::VersionNumber getVersion() const { return applicationVersion_; }

private:
    uint32_t applicationId_ = 0;
    PA::VersionNumber applicationVersion_;
};

// The process-wide record, zero until init.
ApplicationInfo& getApplicationInfo();

// Checks the versions (an assertion failure that ends the program when they
// are wrong or the library is already initialised), stores the application
// record and installs the factory when one is given.
bool init(uint32_t applicationId, const PA::VersionNumber& applicationVersion,
          ItemFactory* factory, uint32_t libraryVersion, uint32_t buildInterfaceNumber);
// Clears the initialised flag and the application record; the factory stays.
void exit();
bool isInitialised();

uint32_t getLibraryVersion();
void checkVersion(uint32_t libraryVersion, uint32_t buildInterfaceNumber);

} // namespace ZV::SOUND
