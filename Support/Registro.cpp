/*
 * Keeps typed values in an INI file as texts made of a one-letter tag, a colon and the data.
 * WriteValue encodes a value and passes the text to WriteRaw, which does the changing and saving;
 * ReadValue fetches the text and decodes it, while ReadRaw hands it out undecoded. Encode and
 * Decode share the tag letters and must change together, or values already stored become
 * unreadable. Every access reloads the INI object first, so a change made on disk is not
 * overwritten by stale contents.
 */
#include "Support/Registro.h"

#include "Support/Cartelle.h"
#include "platform/base/Numbers.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"

namespace {

std::optional<TValoreRegistro> Decode(std::string_view raw) {
    // A bare tag is enough: "S:" is an empty text, whereas an empty raw text holds no value.
    if (raw.size() < 2 || raw[1] != ':') return std::nullopt;
    std::string_view data = raw.substr(2);
    TValoreRegistro value;
    switch (raw[0]) {
        case 'S':
            value.Tipo = TTipoValoreRegistro::Stringa;
            value.Testo = std::string(data);
            return value;
        case 'D': {
            int number = 0;
            if (!TryStrToInt(data, number)) return std::nullopt;
            value.Tipo = TTipoValoreRegistro::Intero;
            value.Intero = number;
            return value;
        }
        case 'B': {
            if (data.size() % 2 != 0) return std::nullopt;
            value.Tipo = TTipoValoreRegistro::Binario;
            for (std::size_t i = 0; i < data.size(); i += 2) {
                int byte = 0;
                // The "$" prefix makes the number parser read hexadecimal, so "0A" becomes "$0A"
                // and then 10.
                if (!TryStrToInt("$" + std::string(data.substr(i, 2)), byte)) return std::nullopt;
                value.Byte += static_cast<char>(byte);
            }
            return value;
        }
        default:
            return std::nullopt;
    }
}

// For the three kinds the result holds at least the tag, so storing an empty text or no bytes
// cannot be mistaken for WriteRaw's empty text, which deletes.
std::string Encode(const TValoreRegistro& value) {
    switch (value.Tipo) {
        case TTipoValoreRegistro::Stringa:
            return "S:" + value.Testo;
        case TTipoValoreRegistro::Intero:
            return "D:" + IntToStr(value.Intero);
        case TTipoValoreRegistro::Binario: {
            std::string out = "B:";
            // Without the cast a byte such as FF could be a negative char and be widened to more
            // than two digits.
            for (char c : value.Byte) out += IntToHex(static_cast<unsigned char>(c), 2);
            return out;
        }
    }
    return "";
}

}  // namespace

TRegistro::TRegistro(std::string_view filePath)
    : path_(filePath.empty() ? UserAppSubDir("Config") + "Registro.ini" : std::string(filePath)),
      ini_(std::make_unique<TIniFile>(path_, false)) {}

TRegistro::~TRegistro() = default;

std::string TRegistro::KeyPathOfLevels(std::string_view levels) {
    TStringList items;
    items.SetCommaText(levels);
    std::string path;
    for (int i = 0; i < items.Count(); ++i) {
        std::string level = items[i];
        while (!level.empty() && level.back() == '\\') level.pop_back();
        while (!level.empty() && level.front() == '\\') level.erase(0, 1);
        // An item of backslashes alone is dropped, so "A,\,\B\C\" gives "A\B\C" with no empty
        // level.
        if (level.empty()) continue;
        if (!path.empty()) path += '\\';
        path += level;
    }
    return path;
}

bool TRegistro::KeyExists(std::string_view keyPath) {
    ini_->Reload();
    return ini_->SectionExists(keyPath);
}

std::optional<TValoreRegistro> TRegistro::ReadValue(std::string_view keyPath,
                                                    std::string_view name) {
    ini_->Reload();
    if (!ini_->ValueExists(keyPath, name)) return std::nullopt;
    // A damaged text gives the same empty result as an absent value.
    return Decode(ini_->ReadString(keyPath, name, ""));
}

bool TRegistro::WriteValue(std::string_view keyPath, std::string_view name,
                           const TValoreRegistro& value) {
    return WriteRaw(keyPath, name, Encode(value));
}

std::string TRegistro::ReadRaw(std::string_view keyPath, std::string_view name) {
    ini_->Reload();
    return ini_->ReadString(keyPath, name, "");
}

bool TRegistro::WriteRaw(std::string_view keyPath, std::string_view name, std::string_view raw) {
    try {
        ini_->Reload();
        if (raw.empty())
            ini_->DeleteKey(keyPath, name);
        else
            ini_->WriteString(keyPath, name, raw);
        // The folder may not exist before the first write, and UpdateFile needs it to create the
        // file.
        ForceDirectories(ExtractFileDir(path_));
        ini_->UpdateFile();
        return true;
    } catch (const std::exception&) {
        // Drops the change that could not be saved, leaving the object in step with the disk.
        ini_->Reload();
        return false;
    }
}
