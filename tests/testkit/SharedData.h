// The shared folder beside the repository (../shared: sample files and outside file
// formats). CI always has it; a clone without it skips the tests that read it, saying why.
// ZV_SHARED_DIR in the environment points the tests at another copy.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

inline std::string SharedDir() {
    if (const char* dir = std::getenv("ZV_SHARED_DIR"); dir && *dir) return dir;
    return ZV_SHARED_DIR;
}

// The path of `relative` inside the shared folder.
inline std::string SharedFile(const std::string& relative) {
    return SharedDir() + "/" + relative;
}

// Skips the running test when `relative` is missing from the shared folder.
#define ZV_SKIP_WITHOUT_SHARED(relative)                                                          \
    do {                                                                                          \
        const std::string zvSharedPath = SharedFile(relative);                                    \
        if (!std::filesystem::exists(zvSharedPath))                                               \
            GTEST_SKIP() << "the shared folder beside the repository is absent (" << zvSharedPath \
                         << " not found): this test needs its sample files";                      \
    } while (false)
