#pragma once
// A fresh folder under $ORV_TEST_TMP (or /tmp), removed with its contents at
// the end of the test.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "System/FilePath_GP.h"

class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("ORV_TEST_TMP");
        std::filesystem::path root = base && *base ? base : "/tmp";
        std::filesystem::create_directories(root);
        static std::atomic<int> counter{0};
        std::random_device rd;
        for (;;) {
            path_ = root / ("gp-files-" + std::to_string(rd()) + "-" + std::to_string(counter++));
            if (std::filesystem::create_directory(path_))
                break;
        }
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string native(const std::string& rel = "") const { return rel.empty() ? path_.string() : (path_ / rel).string(); }
    // A FilePath for a name below the folder ("a/b.wav", or "sub/" for a folder).
    ZV::GP::FilePath at(const std::string& rel = "") const
    {
        return ZV::GP::FilePath::fromNative(path_.string() + "/" + rel);
    }
    void writeFile(const std::string& rel, const std::string& bytes) const
    {
        std::filesystem::create_directories((path_ / rel).parent_path());
        std::ofstream(path_ / rel, std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& rel) const
    {
        std::ifstream in(path_ / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path path_;
};
