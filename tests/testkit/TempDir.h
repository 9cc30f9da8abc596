// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <string_view>

class TempDir {
public:
    TempDir();
    // The folder is a subfolder of that name (the program's text, as "città") inside a fresh
    // temporary folder, made through the platform's path conversion: tests of the roads that
    // must hold under an accented folder.
    explicit TempDir(std::string_view sottocartella);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, ending with "/", in the program's text.
    const std::string& Path() const { return path_; }
    // The path of `name` inside the folder.
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string base_, path_;
};
