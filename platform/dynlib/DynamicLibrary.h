// Outside libraries that the program loads by name ("Foglix.dll", "Suggeria.dll") are our own
// shared objects in the program's "libs" folder next to the executable. The program asks for
// them by their Windows names; the file is found without regard to case and with the local
// suffix, so "Foglix.dll" finds "libs/Foglix.so" (or "libfoglix.so").
//
// A library that is not there is an ordinary outcome, not an error: `Status()` says Missing and
// the caller keeps its own behaviour (no hint of the day, its own error text, ...). A library
// is unloaded when its handle is destroyed. Handles are move-only; use them from one thread.
#pragma once

#include <string>
#include <string_view>

class DynamicLibrary {
public:
    enum class LoadStatus {
        NotLoaded,  // default-constructed or unloaded
        Loaded,
        Missing,  // no file of that name in the folder
        Failed,   // the file is there but the system loader refused it (see Error())
    };

    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads `name` from the program's "libs" folder (ProgramLibsFolder()).
    static DynamicLibrary Load(std::string_view name);
    // Loads `name` from `folder`. The name may carry a Windows suffix (".dll") or none; it must
    // be a plain file name, so a name holding a path separator or ".." is Missing.
    static DynamicLibrary LoadFrom(std::string_view folder, std::string_view name);

    bool IsLoaded() const { return handle_ != nullptr; }
    LoadStatus Status() const { return status_; }
    // The system loader's text when Status() is Failed, otherwise empty.
    const std::string& Error() const { return error_; }
    // The file that was found (empty when Missing).
    const std::string& Path() const { return path_; }

    // The address of an exported symbol, nullptr when it is not exported or nothing is loaded.
    void* Symbol(const char* name) const;
    // The same, typed as a function pointer: Function<void (*)(const char*)>("_XlsInit").
    template <class F>
    F Function(const char* name) const {
        return reinterpret_cast<F>(Symbol(name));
    }

    void Unload();

private:
    void* handle_ = nullptr;
    LoadStatus status_ = LoadStatus::NotLoaded;
    std::string error_;
    std::string path_;
};

// The folder of the running executable, ending with "/".
std::string ProgramFolder();
// The program's "libs" folder (ProgramFolder() + "libs/", found without regard to case), or
// the folder set by a ScopedLibsFolder.
std::string ProgramLibsFolder();

// Points ProgramLibsFolder() at another folder while it lives (tests, whose executables do not
// stand next to the program's "libs" folder).
class ScopedLibsFolder {
public:
    explicit ScopedLibsFolder(std::string folder);
    ~ScopedLibsFolder();
    ScopedLibsFolder(const ScopedLibsFolder&) = delete;
    ScopedLibsFolder& operator=(const ScopedLibsFolder&) = delete;

private:
    std::string previous_;
    bool hadPrevious_;
};
