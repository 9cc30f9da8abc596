#include <QRandomGenerator>
#include <QWidget>

#include "libs/suggeria/FormSuggerimentoGiorno.h"
#include "libs/suggeria/Suggeria.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/system/Folders.h"
#include "platform/ui/UiService.h"

namespace suggeria {

std::vector<std::string> LeggiSuggerimenti(const std::string& folder) {
    std::vector<std::string> tips;
    if (folder.empty()) return tips;
    const std::string dir = IncludeTrailingPathDelimiter(folder);
    for (const std::string& name : ListFolder(dir, "*.txt")) {
        TStringList lines;
        try {
            lines.LoadFromFile(dir + name);
        } catch (const Exception&) {
            continue;  // an unreadable file gives no tips; the others still do
        }
        for (int i = 0; i < lines.Count(); ++i) {
            std::string line = Trim(lines[i]);
            if (!line.empty() && line.front() != ';') tips.push_back(std::move(line));
        }
    }
    return tips;
}

std::string FileStato() {
    const std::string data = sysfolders::UserData();
    return data.empty() ? std::string() : PathJoin(data, "Suggeria/Suggeria.ini");
}

Stato LeggiStato(const std::string& file) {
    Stato stato;
    if (file.empty() || !FileExists(file)) return stato;
    try {
        TIniFile ini(file, false);
        stato.mostraAllAvvio = ini.ReadBool("Suggerimenti", "MostraAllAvvio", true);
        stato.prossimo = ini.ReadInteger("Suggerimenti", "Prossimo", -1);
    } catch (const Exception&) {
    }
    return stato;
}

void ScriviStato(const std::string& file, const Stato& stato) {
    if (file.empty()) return;
    try {
        ForceDirectories(ExtractFileDir(file));
        TIniFile ini(file, false);
        ini.WriteBool("Suggerimenti", "MostraAllAvvio", stato.mostraAllAvvio);
        ini.WriteInteger("Suggerimenti", "Prossimo", stato.prossimo);
        ini.UpdateFile();
    } catch (const Exception&) {
    }
}

bool MostraSuggerimento(QWidget* parent, const std::string& folder, bool avvio,
                        const std::string& fileStato) {
    std::vector<std::string> tips = LeggiSuggerimenti(folder);
    if (tips.empty()) return false;
    const int n = static_cast<int>(tips.size());
    // The very first start is for setting up the company, not for tips: it only records that
    // the program has started once, and the tips begin with the next start.
    if (avvio && !fileStato.empty() && !FileExists(fileStato)) {
        ScriviStato(fileStato, {true, static_cast<int>(QRandomGenerator::global()->bounded(n))});
        return false;
    }
    Stato stato = LeggiStato(fileStato);
    if (avvio && !stato.mostraAllAvvio) return false;
    // The tips follow one another from call to call, from a random first one.
    const int primo = stato.prossimo >= 0 && stato.prossimo < n
                          ? stato.prossimo
                          : static_cast<int>(QRandomGenerator::global()->bounded(n));
    TFormSuggerimentoGiorno form(std::move(tips), primo, stato.mostraAllAvvio, parent);
    ShowModal(form);
    stato.mostraAllAvvio = form.MostraAllAvvio();
    stato.prossimo = (form.Corrente() + 1) % n;
    ScriviStato(fileStato, stato);
    return true;
}

}  // namespace suggeria
