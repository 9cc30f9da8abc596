/*
 * Makes a uniquely named folder with mkdtemp and removes it on destruction, keeping the system's
 * path in base_ for the removal and the program's text in path_ for callers.
 */
#include "tests/testkit/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zvtest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    base_ = pattern;
    path_ = ProgramPath(pattern) + "/";
}

// The delegated constructor has finished, so a throw here still runs the destructor and removes
// base_.
TempDir::TempDir(std::string_view sottocartella) : TempDir() {
    path_ += std::string(sottocartella) + "/";
    if (!ForceDirectories(path_)) throw std::runtime_error("cannot create the subfolder");
}

TempDir::~TempDir() {
    // With an error code remove_all does not throw on a file system error, as a destructor needs.
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
}
