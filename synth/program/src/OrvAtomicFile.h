#pragma once
// Writes a user file so that it is replaced whole or not at all.
//
// The bytes go to a temporary file beside the target; commit checks that the
// stream stayed good and that every byte reached the disk, then renames the
// temporary file over the target. Anything short of that removes the
// temporary file and leaves the old target as it was.

#include "System/FilePath_GP.h"
#include "System/FileStream_GP.h"

class OrvAtomicFile {
public:
    OrvAtomicFile() = default;
    ~OrvAtomicFile();
    OrvAtomicFile(const OrvAtomicFile&) = delete;
    OrvAtomicFile& operator=(const OrvAtomicFile&) = delete;

    // Opens the temporary file for the target; false when it cannot be made.
    bool open(const ZV::GP::FilePath& target);
    ZV::GP::Stream& stream() { return file; }
    // True when the target now holds everything written.
    bool commit();

private:
    void discard();

    ZV::GP::FileStream file;
    std::string targetPath;
    std::string temporaryPath;
    bool pending = false;
};
