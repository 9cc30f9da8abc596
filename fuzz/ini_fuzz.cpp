// libFuzzer target: the INI reader on arbitrary text, every section and value read back, and
// the text it would write read again to the same sections.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/Exception.h"
#include "platform/base/StringList.h"
#include "platform/ini/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        // Never saved: no file is written.
        TIniFile ini("/nonexistent/fuzz.ini", false);
        ini.SetText(text);
        TStringList sections;
        ini.ReadSections(sections);
        for (int i = 0; i < sections.Count(); ++i) {
            TStringList values;
            ini.ReadSectionValues(sections[i], values);
            ini.ReadInteger(sections[i], "Numero", 0);
            ini.ReadBool(sections[i], "Attivo", false);
            ini.ReadFloat(sections[i], "Importo", 0);
        }
        TIniFile again("/nonexistent/again.ini", false);
        again.SetText(ini.Text());
        TStringList back;
        again.ReadSections(back);
        if (back.Count() != sections.Count()) std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
