// The program's stand-in for the current user's registry: keys named by "\"-separated paths
// (compared without regard to case, as the registry does), each holding named values of three
// kinds: texts, 32-bit numbers and raw bytes. It lives in one INI file of the per-user "Config"
// folder, one section per key; every write reaches the file at once and every read sees the
// file as it is on disk. One object is for one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TIniFile;

enum class TTipoValoreRegistro { Stringa, Intero, Binario };

struct TValoreRegistro {
    TTipoValoreRegistro Tipo = TTipoValoreRegistro::Stringa;
    std::string Testo;        // Stringa
    std::int32_t Intero = 0;  // Intero
    std::string Byte;         // Binario
};

class TRegistro {
public:
    // An empty path means "Registro.ini" in UserAppSubDir("Config").
    explicit TRegistro(std::string_view filePath = {});
    ~TRegistro();
    TRegistro(const TRegistro&) = delete;
    TRegistro& operator=(const TRegistro&) = delete;

    const std::string& FilePath() const { return path_; }

    // The key path of a comma text of levels ("Software,Brumelta\ZelvanoVantix3,Fatture"):
    // every comma-text item (blanks split too) is one level, a "\" inside an item nests keys.
    static std::string KeyPathOfLevels(std::string_view levels);

    bool KeyExists(std::string_view keyPath);
    std::optional<TValoreRegistro> ReadValue(std::string_view keyPath, std::string_view name);
    // Creates the key when missing; false when the file cannot be written.
    bool WriteValue(std::string_view keyPath, std::string_view name, const TValoreRegistro& value);

    // The value as one text ("S:", "D:" or "B:" and its data), for snapshots; empty when absent.
    std::string ReadRaw(std::string_view keyPath, std::string_view name);
    // Writes such a text back; an empty text deletes the value.
    bool WriteRaw(std::string_view keyPath, std::string_view name, std::string_view raw);

private:
    std::string path_;
    std::unique_ptr<TIniFile> ini_;
};
