// The support-contact program's read-only edition of the settings store: the main program's user
// settings file (folder and name from the command line) read with the support library's INI,
// template and cipher code, never written.
//
// The file is folder + name + ".ini", where a "\" in the name names a sub-folder; the key file
// is "Support.dat" in the folder above the settings folder (where the main program keeps the one
// it enciphered these settings with), made when missing and never changed. Reads: the INI value,
// then the "DefaultValue" of the main program's template "Config/Settings.tpl", then the
// caller's default; sections and keys without regard to case.
//
// A password that does not decipher (another key file, a missing or unreadable one) reads as
// empty, so the window asks for it; its text is never kept or reported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TIniFile;

namespace assist {

class TConfigurazione {
public:
    static constexpr std::uint8_t ModoRegistro = 0;
    static constexpr std::uint8_t ModoIni = 1;

    // Only the INI mode reads anything; an empty folder means UserAppSubDir("Config"). A name
    // that is empty or leads out of the folder gives a store without file: every read falls
    // back to the template's and the caller's defaults.
    TConfigurazione(std::string_view folder, std::string_view name, std::uint8_t mode);
    ~TConfigurazione();
    TConfigurazione(const TConfigurazione&) = delete;
    TConfigurazione& operator=(const TConfigurazione&) = delete;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // The deciphered text; "" when nothing is stored or it does not decipher.
    std::string ReadCrypted(std::string_view section, std::string_view key,
                            std::string_view fallback) const;
    static std::string GetTemplateAttribute(std::string_view attributes, std::string_view name);
    // Opens "Settings.tpl" of the program folder's "Config" folder when it exists.
    void LoadTemplate();

    const std::string& IniFileName() const { return iniPath_; }
    const std::string& KeyFile() const { return keyFile_; }

private:
    std::unique_ptr<TIniFile> ini_;
    std::unique_ptr<TIniFile> tpl_;
    std::uint8_t mode_;
    std::string folder_;
    std::string name_;
    std::string keyFileName_ = "Support.dat";
    std::string iniPath_;
    std::string keyFile_;
};

// The fixed key of enciphered values as the main program takes it: the start setting
// "Avvio"/"ChiaveCifratura" of the program folder's start store, else the built-in key.
void ImpostaChiaveFissa();

}  // namespace assist
