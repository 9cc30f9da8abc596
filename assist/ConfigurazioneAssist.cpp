/*
 * Reads settings from an INI file, then from a template's default values, then from the caller's
 * fallback, and deciphers stored passwords with a key file. The constructor works out the paths
 * and opens both sources; the read methods only consult what it left open. ImpostaChiaveFissa
 * stands apart: it takes the fixed cipher key from the startup configuration and installs it for
 * the program.
 */
#include "assist/ConfigurazioneAssist.h"

#include "Support/Cartelle.h"
#include "Support/Cifratura.h"
#include "Support/Configurazione.h"
#include "Support/Settings.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"

namespace assist {

TConfigurazione::TConfigurazione(std::string_view folder, std::string_view name, std::uint8_t mode)
    : mode_(mode), name_(name) {
    if (mode_ == ModoIni) {
        folder_ = folder.empty() ? UserAppSubDir("Config") : std::string(folder);
        const std::string base = IncludeTrailingPathDelimiter(NormalizePath(folder_));
        iniPath_ = base + NormalizePath(name_) + ".ini";
        // The key file sits beside the settings folder, not in it: folder "/data/Config" with name
        // "Posta" gives "/data/Config/Posta.ini" and a key file in "/data/".
        keyFile_ =
            IncludeTrailingPathDelimiter(ExtractFileDir(ExcludeTrailingPathDelimiter(base))) +
            keyFileName_;
        try {
            // An empty name, or one that leads out of the folder, leaves ini_ null, and reads go
            // on to the template.
            if (!name_.empty() && IsPathInside(iniPath_, base)) {
                ForceDirectories(ExtractFileDir(iniPath_));
                ini_ = std::make_unique<TIniFile>(iniPath_, false);
            }
            CreaFileChiave(keyFile_);
        } catch (const Exception&) {
            // A folder without write access: the settings read as their defaults and a stored
            // password as empty, so the window asks for it.
        }
    }
    LoadTemplate();
}

TConfigurazione::~TConfigurazione() = default;

void TConfigurazione::LoadTemplate() {
    tpl_.reset();
    const std::string path = AppSubDir("Config") + "Settings.tpl";
    if (FileExists(path)) tpl_ = std::make_unique<TIniFile>(ResolvePath(path), false);
}

std::string TConfigurazione::GetTemplateAttribute(std::string_view attributes,
                                                  std::string_view name) {
    // The leading :: reaches the global class of the same name; without it this method would call
    // itself without end.
    return ::TConfigurazione::GetTemplateAttribute(attributes, name);
}

std::string TConfigurazione::ReadString(std::string_view section, std::string_view key,
                                        std::string_view fallback) const {
    if (mode_ != ModoIni) return std::string(fallback);
    if (ini_) {
        std::string stored = ini_->ReadString(section, key, "");
        // An empty stored value counts as absent, so clearing an entry brings back the template's
        // default.
        if (!stored.empty()) return stored;
    }
    if (tpl_) {
        std::string preset =
            GetTemplateAttribute(tpl_->ReadString(section, key, ""), "DefaultValue");
        if (!preset.empty()) return preset;
    }
    return std::string(fallback);
}

std::string TConfigurazione::ReadCrypted(std::string_view section, std::string_view key,
                                         std::string_view fallback) const {
    const std::string stored = ReadString(section, key, fallback);
    // A fallback is deciphered like a stored value, so it must be given in enciphered form.
    // Outside ModoIni keyFile_ is empty and the result is "".
    if (stored.empty() || keyFile_.empty() || !FileExists(keyFile_)) return "";
    try {
        return ::TConfigurazione::DecipherStored(stored, keyFile_,
                                                 std::string(section) + "." + std::string(key));
    } catch (const Exception&) {
        return "";
    }
}

void ImpostaChiaveFissa() {
    // Stays in force if the startup configuration cannot be read, so a key is set on either path.
    std::string key(DefaultFixedCipherKey);
    try {
        ::TConfigurazione avvio(AppSubDir("Config"), NomeConfigurazione, ::TConfigurazione::ModoIni,
                                "");
        key = avvio.ReadString(SezioneAvvio, ChiaveCifraturaKey, DefaultFixedCipherKey);
    } catch (const Exception&) {
    }
    SetFixedCipherKey(key);
}

}  // namespace assist
