// The program's settings object: typed values by section and key over one INI file (or, in
// registry mode, over the program's own registry store), with the read-only template
// "Settings.tpl" from the program's "Config" folder giving each setting its field type, default
// and editor width, and the snapshot "Settings.bkp" that lets the settings dialog undo.
//
// Read order: the stored value, then the template's DefaultValue, then the caller's default (in
// registry mode the caller's default comes before the template's for texts). An empty stored text
// and an integer stored as 969696 count as absent.
//
// Every write reaches the file at once. Each read first looks whether the file changed on disk
// (another store or another program) and reads it again if so. One lock guards each store, so
// the background backup may write while the main thread reads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/StringList.h"

class TIniFile;
class TRegistro;

// An enciphered value that does not decipher with the current key file: "Support.dat" was
// replaced since the value was written, or the stored text was changed by hand.
ZV_DECLARE_EXCEPTION(EValoreCifratoIllegibile, Exception);

// Field types of the template's FieldType attribute, numbered as the store reports them.
enum TTipoCampo : int {
    tcNessuno = 0,
    tcIntero = 1,
    tcFloat = 2,
    tcStringa = 3,
    tcStringaCifrata = 4,
    tcBooleano = 5,
    tcOra = 6,
    tcData = 7,
    tcDataOra = 8,
    tcCartella = 9,
    tcFile = 10,
    tcScelta = 11,
    tcSceltaFissa = 12,
    tcIndiceScelta = 13,
    tcColore = 14,
};

// The text an integer setting holds when it is to be taken as absent.
inline constexpr int ValoreInteroAssente = 969696;

class TConfigurazione {
public:
    static constexpr std::uint8_t ModoRegistro = 0;
    static constexpr std::uint8_t ModoIni = 1;

    // INI mode: an empty folder means UserAppSubDir("Config"); the file is folder + name + ".ini"
    // where a "\" in the name names a sub-folder, created with its parents. A name leading out of
    // the folder raises EInvalidOperation. `keyFile` keys the enciphered values (may be empty for
    // a store that holds none).
    TConfigurazione(std::string_view folder, std::string_view name, std::uint8_t mode,
                    std::string_view keyFile);
    ~TConfigurazione();
    TConfigurazione(const TConfigurazione&) = delete;
    TConfigurazione& operator=(const TConfigurazione&) = delete;

    // Opens "Settings.tpl" of the program's "Config" folder when it exists.
    void LoadTemplate();

    bool IsIniFile() const { return mode_ == ModoIni; }
    const std::string& GetIniFileName() const { return iniPath_; }
    const std::string& GetRegistryKey() const { return registryPath_; }
    std::string GetConfigDir() const;
    const std::string& GetName() const { return name_; }
    const std::string& GetKeyFile() const { return keyFile_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback);
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    // True exactly for "TRUE" in any case; written "True"/"False".
    bool ReadBool(std::string_view section, std::string_view key, bool fallback);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    int ReadInteger(std::string_view section, std::string_view key, int fallback);
    bool WriteInteger(std::string_view section, std::string_view key, int value);
    // Read with "," or "." as decimal sign; written with "." whatever the regional settings, so
    // a change of locale never turns a stored number into the default.
    double ReadFloat(std::string_view section, std::string_view key, double fallback);
    bool WriteFloat(std::string_view section, std::string_view key, double value);
    // Stored as the whole day number; the time of day is dropped.
    TDateTime ReadDate(std::string_view section, std::string_view key, TDateTime fallback);
    bool WriteDate(std::string_view section, std::string_view key, TDateTime value);
    // Deciphered with the key file's digest and the fixed key. A missing key file raises
    // ESecHashException; a value that does not decipher raises EValoreCifratoIllegibile.
    std::string ReadCrypted(std::string_view section, std::string_view key,
                            std::string_view fallback);
    bool WriteCrypted(std::string_view section, std::string_view key, std::string_view value);
    // A stored enciphered text deciphered with `keyFile` and the fixed key, as ReadCrypted does
    // (the support-contact program reads the main program's values with it); "" for "".
    static std::string DecipherStored(std::string_view stored, std::string_view keyFile,
                                      std::string_view where);

    // The template.
    bool HasTemplate() const { return tpl_ != nullptr; }
    int GetFieldType(std::string_view section, std::string_view key) const;
    // -1 when missing or not a number.
    int GetFieldWidth(std::string_view section, std::string_view key) const;
    // The value of the first item of the comma-text list whose name matches (any case).
    static std::string GetTemplateAttribute(std::string_view attributes, std::string_view name);
    std::string GetTemplateValue(std::string_view section, std::string_view key,
                                 std::string_view attribute) const;
    int SectionCount() const;
    std::string GetSectionName(int index) const;
    int IndexOfSection(std::string_view section) const;
    std::unique_ptr<TStringList> GetSectionKeys(std::string_view section) const;

    // Display texts, only from the language file's "Config." keys: page captions (default the
    // key itself), setting captions (default section.key) and hints (default none).
    std::unique_ptr<TStringList> GetSectionCaptions() const;
    std::string GetCaption(std::string_view section, std::string_view key) const;
    std::string GetConfigText(std::string_view section, std::string_view key,
                              std::string_view fallback) const;
    std::string GetHint(std::string_view section, std::string_view key) const;

    // The snapshot "Settings.bkp" in GetConfigDir: every template setting's stored text as it
    // stands (enciphered values stay enciphered, absent ones empty); restoring writes it back.
    void SaveBackup();
    void RestoreBackup();

private:
    void RefreshIfChanged();
    std::string StoredText(std::string_view section, std::string_view key);
    bool StoreText(std::string_view section, std::string_view key, std::string_view value);
    std::string TemplateDefault(std::string_view section, std::string_view key) const;
    static std::string DigestKeyText(std::string_view keyFile);

    std::unique_ptr<TIniFile> ini_;
    std::unique_ptr<TIniFile> tpl_;
    std::unique_ptr<TRegistro> registry_;
    std::uint8_t mode_;
    std::string folder_;
    std::string name_;
    std::string keyFile_;
    std::string iniPath_;
    std::string registryPath_;
    // What the settings file looked like when last read or written.
    struct Stamp {
        bool exists = false;
        std::int64_t size = 0;
        std::int64_t mtime = 0;
        std::uint64_t inode = 0;
        bool operator==(const Stamp&) const = default;
    } stamp_;
    std::recursive_mutex lock_;
};
