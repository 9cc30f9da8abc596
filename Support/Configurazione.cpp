/*
 * Reads and writes typed settings in an INI file or the registry, as mode_ decides, and takes
 * field descriptions and defaults from the template Settings.tpl. In any other mode reads give the
 * fallback and writes return false. The typed methods take lock_ and then use StoredText,
 * StoreText and TemplateDefault, which do not lock and rely on their caller for it. In INI mode
 * the file is checked for outside changes before each access, and stamp_ records the state that
 * memory matches. Enciphered values and dates are layered on the string and integer methods.
 */
#include "Support/Configurazione.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "Support/Cartelle.h"
#include "Support/Cifratura.h"
#include "Support/Lingua.h"
#include "Support/Registro.h"
#include "Support/SecHash.h"
#include "Support/StringHelpers.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"

namespace {

struct FieldTypeWord {
    const char* word;
    int type;
};

// Several words may share a type. They must be in upper case, because GetFieldType converts the
// template line before comparing exactly.
constexpr FieldTypeWord FieldTypeWords[] = {
    {"INT", tcIntero},
    {"INTEGER", tcIntero},
    {"FLOAT", tcFloat},
    {"DOUBLE", tcFloat},
    {"STRING", tcStringa},
    {"CRYPTEDSTRING", tcStringaCifrata},
    {"BOOL", tcBooleano},
    {"BOOLEAN", tcBooleano},
    {"TIME", tcOra},
    {"DATE", tcData},
    {"DATETIME", tcDataOra},
    {"DIRECTORY", tcCartella},
    {"FILE", tcFile},
    {"CHOICE", tcScelta},
    {"FIXEDCHOICE", tcSceltaFissa},
    {"CHOICEINDEX", tcIndiceScelta},
    {"COLOR", tcColore},
};

bool IsTrueText(std::string_view text) {
    // Any other text, "1" and "yes" included, counts as false.
    return UpperCase(text) == "TRUE";
}

// Integers as the class library reads them; 969696 stands for "absent".
bool PresentInteger(std::string_view text, int& value) {
    // A false result sends ReadInteger on to the template default, so text that is no integer is
    // treated like a missing value.
    return TryStrToInt(text, value) && value != ValoreInteroAssente;
}

// A float with "," or "." as its decimal sign (the last one found), whatever the regional
// settings: files written under another locale keep their numbers.
bool TryReadFloat(std::string_view text, double& value) {
    std::string s = Trim(text);
    // The last sign is the decimal one and the other kind is dropped as grouping: "1.234,5"
    // becomes 1234.5, while "1,234" is read as 1.234.
    auto sign = s.find_last_of(".,");
    if (sign != std::string::npos) {
        char decimal = s[sign];
        s = RemoveChars(s, decimal == '.' ? "," : ".");
        for (char& c : s)
            if (c == ',') c = '.';
    }
    return TryStrToFloat(s, value, TFormatSettings::Invariant());
}

std::int64_t DayNumber(TDateTime value) {
    // Drops the time of day: 45000.75 becomes 45000.
    return static_cast<std::int64_t>(std::trunc(value));
}

std::string SectionPath(const std::string& registryPath, std::string_view section) {
    // With "Software,Demo" as registry path and section "Mail", the levels are
    // "Software,Demo,Mail".
    return TRegistro::KeyPathOfLevels(registryPath + "," + std::string(section));
}

}  // namespace

TConfigurazione::TConfigurazione(std::string_view folder, std::string_view name, std::uint8_t mode,
                                 std::string_view keyFile)
    : mode_(mode), name_(name), keyFile_(keyFile) {
    if (mode_ == ModoIni) {
        folder_ = folder.empty() ? UserAppSubDir("Config") : std::string(folder);
        // The trailing delimiter keeps the folder name apart from the file name added below, and
        // both sides of the containment test are normalized the same way.
        std::string base = IncludeTrailingPathDelimiter(NormalizePath(folder_));
        std::string path = base + NormalizePath(name_) + ".ini";
        // The name may come from a command line: it must not lead out of the folder.
        if (name_.empty() || !IsPathInside(path, base))
            throw EInvalidOperation("Nome di configurazione non valido: " + name_);
        iniPath_ = path;
        // Runs only after the name has passed the test, so a rejected name creates no folder. The
        // name may contain a subfolder, which is created here as well.
        ForceDirectories(ExtractFileDir(iniPath_));
        ini_ = std::make_unique<TIniFile>(iniPath_, false);
        // Records the first stamp, so later reads reload only when the file has changed.
        RefreshIfChanged();
    } else if (mode_ == ModoRegistro) {
        registryPath_ = "Software," + name_;
        registry_ = std::make_unique<TRegistro>();
    }
    // Needed in every mode: the field types, captions and section lists come from the template,
    // wherever the values are kept.
    LoadTemplate();
}

TConfigurazione::~TConfigurazione() = default;

void TConfigurazione::LoadTemplate() {
    std::lock_guard guard(lock_);
    // A template loaded earlier is dropped first, so if the file has disappeared there are no
    // defaults rather than old ones.
    tpl_.reset();
    std::string path = AppSubDir("Config") + "Settings.tpl";
    if (FileExists(path)) tpl_ = std::make_unique<TIniFile>(ResolvePath(path), false);
}

std::string TConfigurazione::GetConfigDir() const {
    // SaveBackup and RestoreBackup keep their file here, so in INI mode the backup lies in the
    // settings folder, and otherwise in the user's Config folder.
    if (mode_ == ModoIni) return IncludeTrailingPathDelimiter(NormalizePath(folder_));
    return UserAppSubDir("Config");
}

void TConfigurazione::RefreshIfChanged() {
    // There is no INI object outside INI mode, so the call does nothing there.
    if (!ini_) return;
    // Stays at its default values when stat fails, so a file that has been deleted also differs
    // from its recorded stamp and causes a reload.
    Stamp now;
    struct stat info {};
    if (::stat(SystemPath(iniPath_).c_str(), &info) == 0) {
        now.exists = true;
        now.size = info.st_size;
        // Seconds and nanoseconds are joined in one number: 5 s and 20 ns give 5000000020.
        now.mtime =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        // Every write replaces the file, so a new inode shows a change that the clock's
        // resolution could hide.
        now.inode = static_cast<std::uint64_t>(info.st_ino);
    }
    if (now == stamp_) return;
    // The stamp was taken before the reload and is stored after it. A write that slips in between,
    // or a reload that throws, therefore leaves an outdated stamp and the next call reads the file
    // again.
    ini_->Reload();
    stamp_ = now;
}

// The text stored for the key in INI mode, or the raw registry value in registry mode.
std::string TConfigurazione::StoredText(std::string_view section, std::string_view key) {
    if (mode_ == ModoIni) {
        RefreshIfChanged();
        return ini_->ReadString(section, key, "");
    }
    if (mode_ == ModoRegistro) return registry_->ReadRaw(SectionPath(registryPath_, section), key);
    return "";
}

bool TConfigurazione::StoreText(std::string_view section, std::string_view key,
                                std::string_view value) {
    // The registry is written by the typed methods themselves, each with its own value type; this
    // helper serves INI text only.
    if (mode_ != ModoIni) return false;
    // The whole file is rewritten below, so changes made by another process must be in memory
    // first or they would be lost.
    RefreshIfChanged();
    ini_->WriteString(section, key, value);
    try {
        ini_->UpdateFile();
    } catch (...) {
        // Keep memory equal to the file that is still on disk.
        ini_->Reload();
        // An empty stamp cannot match an existing file, so the next access reads it again.
        stamp_ = {};
        throw;
    }
    // The write has changed the file; clearing the stamp makes the refresh reload it and record
    // the new state.
    stamp_ = {};
    RefreshIfChanged();
    return true;
}

std::string TConfigurazione::TemplateDefault(std::string_view section, std::string_view key) const {
    if (!tpl_) return "";
    // A key without a DefaultValue gives an empty text, which the callers take as "no default".
    return GetTemplateAttribute(tpl_->ReadString(section, key, ""), "DefaultValue");
}

std::string TConfigurazione::ReadString(std::string_view section, std::string_view key,
                                        std::string_view fallback) {
    std::lock_guard guard(lock_);
    if (mode_ == ModoIni) {
        std::string stored = StoredText(section, key);
        // Empty text counts as absent, so storing an empty value brings the default back instead
        // of overriding it.
        if (!stored.empty()) return stored;
        std::string preset = TemplateDefault(section, key);
        return preset.empty() ? std::string(fallback) : preset;
    }
    if (mode_ == ModoRegistro) {
        auto value = registry_->ReadValue(SectionPath(registryPath_, section), key);
        if (value && value->Tipo == TTipoValoreRegistro::Stringa && !value->Testo.empty())
            return value->Testo;
        // In registry mode a fallback that is not empty comes before the template default; in INI
        // mode the template comes first.
        if (!fallback.empty()) return std::string(fallback);
        return TemplateDefault(section, key);
    }
    return std::string(fallback);
}

bool TConfigurazione::WriteString(std::string_view section, std::string_view key,
                                  std::string_view value) {
    std::lock_guard guard(lock_);
    if (mode_ == ModoRegistro) {
        TValoreRegistro v;
        v.Tipo = TTipoValoreRegistro::Stringa;
        v.Testo = std::string(value);
        return registry_->WriteValue(SectionPath(registryPath_, section), key, v);
    }
    return StoreText(section, key, value);
}

bool TConfigurazione::ReadBool(std::string_view section, std::string_view key, bool fallback) {
    std::lock_guard guard(lock_);
    if (mode_ == ModoIni) {
        std::string stored = StoredText(section, key);
        // Text that is present settles the answer: anything but "true", in any case, gives false
        // and the defaults are not consulted.
        if (!stored.empty()) return IsTrueText(stored);
    } else if (mode_ == ModoRegistro) {
        auto value = registry_->ReadValue(SectionPath(registryPath_, section), key);
        // A registry value of another type is passed over and the template default applies.
        if (value && value->Tipo == TTipoValoreRegistro::Intero) return value->Intero != 0;
    } else {
        return fallback;
    }
    std::string preset = TemplateDefault(section, key);
    return preset.empty() ? fallback : IsTrueText(preset);
}

bool TConfigurazione::WriteBool(std::string_view section, std::string_view key, bool value) {
    std::lock_guard guard(lock_);
    if (mode_ == ModoRegistro) {
        TValoreRegistro v;
        v.Tipo = TTipoValoreRegistro::Intero;
        v.Intero = value ? 1 : 0;
        return registry_->WriteValue(SectionPath(registryPath_, section), key, v);
    }
    // IsTrueText ignores case, so "True" reads back as true; "False" is simply a text that is not
    // "true".
    return StoreText(section, key, value ? "True" : "False");
}

int TConfigurazione::ReadInteger(std::string_view section, std::string_view key, int fallback) {
    std::lock_guard guard(lock_);
    int value = 0;
    if (mode_ == ModoIni) {
        if (PresentInteger(StoredText(section, key), value)) return value;
    } else if (mode_ == ModoRegistro) {
        auto stored = registry_->ReadValue(SectionPath(registryPath_, section), key);
        if (stored && stored->Tipo == TTipoValoreRegistro::Intero) return stored->Intero;
    } else {
        return fallback;
    }
    std::string preset = TemplateDefault(section, key);
    if (preset.empty()) return fallback;
    int parsed = StrToIntDef(preset, fallback);
    // The marker for "absent" is honoured in the template too: a DefaultValue of 969696 gives the
    // fallback.
    return parsed == ValoreInteroAssente ? fallback : parsed;
}

bool TConfigurazione::WriteInteger(std::string_view section, std::string_view key, int value) {
    std::lock_guard guard(lock_);
    if (mode_ == ModoRegistro) {
        TValoreRegistro v;
        v.Tipo = TTipoValoreRegistro::Intero;
        v.Intero = value;
        return registry_->WriteValue(SectionPath(registryPath_, section), key, v);
    }
    return StoreText(section, key, IntToStr(value));
}

double TConfigurazione::ReadFloat(std::string_view section, std::string_view key, double fallback) {
    std::lock_guard guard(lock_);
    double value = 0;
    if (mode_ == ModoIni) {
        std::string stored = StoredText(section, key);
        // Unlike ReadInteger, text that is present but unreadable gives the fallback directly,
        // without trying the template.
        if (!stored.empty()) return TryReadFloat(stored, value) ? value : fallback;
    } else if (mode_ == ModoRegistro) {
        auto stored = registry_->ReadValue(SectionPath(registryPath_, section), key);
        // The registry holds a float as the raw bytes of a double. The size must match exactly,
        // since the copy below takes sizeof(double) bytes whatever the value's length.
        if (stored && stored->Tipo == TTipoValoreRegistro::Binario &&
            stored->Byte.size() == sizeof(double)) {
            std::memcpy(&value, stored->Byte.data(), sizeof value);
            return value;
        }
    } else {
        return fallback;
    }
    std::string preset = TemplateDefault(section, key);
    if (preset.empty()) return fallback;
    return TryReadFloat(preset, value) ? value : fallback;
}

bool TConfigurazione::WriteFloat(std::string_view section, std::string_view key, double value) {
    std::lock_guard guard(lock_);
    if (mode_ == ModoRegistro) {
        TValoreRegistro v;
        v.Tipo = TTipoValoreRegistro::Binario;
        v.Byte.assign(reinterpret_cast<const char*>(&value), sizeof value);
        return registry_->WriteValue(SectionPath(registryPath_, section), key, v);
    }
    // The invariant format makes the text independent of the regional settings of the machine that
    // wrote it.
    return StoreText(section, key, FloatToStr(value, TFormatSettings::Invariant()));
}

TDateTime TConfigurazione::ReadDate(std::string_view section, std::string_view key,
                                    TDateTime fallback) {
    // Dates are stored as whole day numbers. The fallback passes through the same conversion, so
    // it also loses its time of day.
    return ReadInteger(section, key, static_cast<int>(DayNumber(fallback)));
}

bool TConfigurazione::WriteDate(std::string_view section, std::string_view key, TDateTime value) {
    return WriteInteger(section, key, static_cast<int>(DayNumber(value)));
}

// The per-user key text: words 4, 3, 2 and 5 of the key file's digest in hexadecimal.
std::string TConfigurazione::DigestKeyText(std::string_view keyFile) {
    TSecHash hash;
    TSha1Digest d = hash.ComputeFile(keyFile);
    // Four blocks of eight digits make 32 characters. The fixed width matters because
    // DecipherStored cuts its key out by position; d[0] is not used.
    return IntToHex(d[3], 8) + IntToHex(d[2], 8) + IntToHex(d[1], 8) + IntToHex(d[4], 8);
}

std::string TConfigurazione::ReadCrypted(std::string_view section, std::string_view key,
                                         std::string_view fallback) {
    std::string stored = ReadString(section, key, fallback);
    // The fallback and a template default go through deciphering as well, so they must be given in
    // enciphered form. Section and key serve only to name the value in the error message.
    return DecipherStored(stored, keyFile_, std::string(section) + "." + std::string(key));
}

std::string TConfigurazione::DecipherStored(std::string_view stored, std::string_view keyFile,
                                            std::string_view where) {
    // Returning early means that an unset value needs no key file.
    if (stored.empty()) return "";
    std::string keyText = DigestKeyText(keyFile);
    std::string fixedKey = FixedCipherKey();
    // A value enciphered with this key file deciphers, in its first pass, into cipher letters
    // only; anything else means the key file is not the one the value was written with.
    TSimpleCrypt crypt;
    // Undoes the outer, per-user layer first. The key is characters 1 to 15 of the digest text,
    // counted from 0; a value can be read back only if EncryptText used the same part.
    std::string inner =
        crypt.Decrypt(keyText.substr(1, 15), stored, static_cast<int>(stored.size()));
    // Each layer doubles the length: 5 plain bytes become 10 and then 20 letters. Decrypt stops at
    // a zero byte, so an inner text shorter than half the stored one also shows a wrong key.
    bool sound = stored.size() % 4 == 0 && inner.size() * 2 == stored.size();
    for (char c : inner)
        if (c < 'a' || c > 'p') sound = false;
    if (!sound)
        throw EValoreCifratoIllegibile(
            "Il valore cifrato \"" + std::string(where) +
            "\" non può essere decifrato: il file di chiave \"" + ExtractFileName(keyFile) +
            "\" è cambiato da quando è stato salvato. Inserire di nuovo il valore.");
    // The result of this pass is plain text that may hold any characters, so the letter test
    // cannot be repeated on it.
    return crypt.Decrypt(fixedKey, inner, static_cast<int>(inner.size()));
}

bool TConfigurazione::WriteCrypted(std::string_view section, std::string_view key,
                                   std::string_view value) {
    // The key file is hashed again on each call, so the key follows the file's present contents. A
    // later change to the file makes values stored before it unreadable.
    std::string cipher = EncryptText(value, DigestKeyText(keyFile_), FixedCipherKey());
    return WriteString(section, key, cipher);
}

int TConfigurazione::GetFieldType(std::string_view section, std::string_view key) const {
    if (!tpl_) return tcNessuno;
    std::string word =
        GetTemplateAttribute(UpperCase(tpl_->ReadString(section, key, "")), "FieldType");
    for (const FieldTypeWord& entry : FieldTypeWords)
        if (word == entry.word) return entry.type;
    return tcNessuno;
}

int TConfigurazione::GetFieldWidth(std::string_view section, std::string_view key) const {
    if (!tpl_) return -1;
    // The result -1 stands alike for no template, no width and a width that is not a number.
    return StrToIntDef(GetTemplateValue(section, key, "FieldWidth"), -1);
}

std::string TConfigurazione::GetTemplateAttribute(std::string_view attributes,
                                                  std::string_view name) {
    TStringList items;
    // From "FieldType=Int,FieldWidth=40" the name "fieldwidth" gives "40".
    items.SetCommaText(attributes);
    for (int i = 0; i < items.Count(); ++i) {
        const std::string& item = items[i];
        auto eq = item.find('=');
        if (eq == std::string::npos) continue;
        // The first match wins. Only the first "=" separates, so "DefaultValue=a=b" gives "a=b".
        if (SameText(std::string_view(item).substr(0, eq), name)) return item.substr(eq + 1);
    }
    return "";
}

std::string TConfigurazione::GetTemplateValue(std::string_view section, std::string_view key,
                                              std::string_view attribute) const {
    if (!tpl_) return "";
    return GetTemplateAttribute(tpl_->ReadString(section, key, ""), attribute);
}

int TConfigurazione::SectionCount() const {
    if (!tpl_) return 0;
    TStringList sections;
    // The list is read afresh on each call. GetSectionName, IndexOfSection and GetSectionCaptions
    // read the same list, so an index from one is valid in the others until the template is
    // reloaded.
    tpl_->ReadSections(sections);
    return sections.Count();
}

std::string TConfigurazione::GetSectionName(int index) const {
    if (!tpl_) return "";
    TStringList sections;
    tpl_->ReadSections(sections);
    // An index out of range gives an empty text instead of failing.
    return index >= 0 && index < sections.Count() ? sections[index] : std::string();
}

int TConfigurazione::IndexOfSection(std::string_view section) const {
    if (!tpl_) return -1;
    TStringList sections;
    tpl_->ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i)
        if (AnsiSameText(sections[i], section)) return i;
    return -1;
}

std::unique_ptr<TStringList> TConfigurazione::GetSectionKeys(std::string_view section) const {
    auto keys = std::make_unique<TStringList>();
    // Without a template the caller gets an empty list, never nullptr.
    if (tpl_) tpl_->ReadSection(section, *keys);
    return keys;
}

std::unique_ptr<TStringList> TConfigurazione::GetSectionCaptions() const {
    auto captions = std::make_unique<TStringList>();
    if (!tpl_) return captions;
    TStringList sections;
    tpl_->ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        std::string key = "Config." + sections[i];
        // The key is its own fallback, so a section without a translation still adds a line, such
        // as "Config.Mail", and the captions stay in step with the section indexes.
        captions->Add(GetLangText(key, key));
    }
    return captions;
}

std::string TConfigurazione::GetCaption(std::string_view section, std::string_view key) const {
    // A missing translation shows as "Mail.Port", without the "Config." prefix of the lookup key.
    return GetLangText("Config." + std::string(section) + "." + std::string(key),
                       std::string(section) + "." + std::string(key));
}

std::string TConfigurazione::GetConfigText(std::string_view section, std::string_view key,
                                           std::string_view fallback) const {
    // Looks up the same key as GetCaption, but the caller chooses the text for a missing
    // translation.
    return GetLangText("Config." + std::string(section) + "." + std::string(key), fallback);
}

std::string TConfigurazione::GetHint(std::string_view section, std::string_view key) const {
    return GetLangText("Config." + std::string(section) + "." + std::string(key) + ".Hint", "");
}

void TConfigurazione::SaveBackup() {
    std::lock_guard guard(lock_);
    if (!tpl_) return;
    TIniFile backup(GetConfigDir() + "Settings.bkp", false);
    TStringList sections;
    // The template decides what is saved; settings that it does not name are left out. StoredText
    // is used instead of the typed reads so that defaults are not frozen into the backup: an unset
    // key is saved as empty text. Enciphered values are copied as they stand and still need the
    // same key file after a restore.
    tpl_->ReadSections(sections);
    for (int s = 0; s < sections.Count(); ++s) {
        TStringList keys;
        tpl_->ReadSection(sections[s], keys);
        for (int k = 0; k < keys.Count(); ++k)
            backup.WriteString(sections[s], keys[k], StoredText(sections[s], keys[k]));
    }
    // The entries are written out together, once all of them have been gathered.
    backup.UpdateFile();
}

void TConfigurazione::RestoreBackup() {
    std::lock_guard guard(lock_);
    if (!tpl_) return;
    std::string path = GetConfigDir() + "Settings.bkp";
    if (!FileExists(path)) return;
    TIniFile backup(ResolvePath(path), false);
    TStringList sections;
    // What comes back is decided by the backup's own sections and keys, though without a template
    // the method has already returned.
    backup.ReadSections(sections);
    if (mode_ == ModoRegistro) {
        for (int s = 0; s < sections.Count(); ++s) {
            TStringList keys;
            backup.ReadSection(sections[s], keys);
            for (int k = 0; k < keys.Count(); ++k)
                registry_->WriteRaw(SectionPath(registryPath_, sections[s]), keys[k],
                                    backup.ReadString(sections[s], keys[k], ""));
        }
        return;
    }
    if (mode_ != ModoIni) return;
    // One write of the settings file for the whole restore.
    RefreshIfChanged();
    // Keys that are not in the backup keep their present values. One saved as empty is written
    // back empty, which the INI reads treat as absent, so its default applies again.
    for (int s = 0; s < sections.Count(); ++s) {
        TStringList keys;
        backup.ReadSection(sections[s], keys);
        for (int k = 0; k < keys.Count(); ++k)
            ini_->WriteString(sections[s], keys[k], backup.ReadString(sections[s], keys[k], ""));
    }
    try {
        ini_->UpdateFile();
    } catch (...) {
        // Discards the restored values held in memory, so that later reads do not show settings
        // that never reached the disk.
        ini_->Reload();
        stamp_ = {};
        throw;
    }
    // As in StoreText, the cleared stamp makes the refresh reload the file just written.
    stamp_ = {};
    RefreshIfChanged();
}
