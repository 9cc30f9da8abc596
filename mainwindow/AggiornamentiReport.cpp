/*
 * Finds report templates that are newer than those a company already has, and records the ones
 * that were handled. File times pass through DataFile, which cuts them to the two-second steps of
 * the stamp, so a time read from disk and one read back from the status list can be compared
 * directly. CandidatiAggiornamento only reads the list. RegistraAggiornamenti changes it in
 * memory, and saving it is left to the caller.
 */
#include "mainwindow/AggiornamentiReport.h"

#include <cstdint>

#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/report/TemplateFile.h"

// Example: 15 March 2024, 10:30:45 gives the date 44 << 9 | 3 << 5 | 15 = 22639 and the time 10 <<
// 11 | 30 << 5 | 22 = 21462, so the stamp is 1483690966. From 2044 on the top bit is set and the
// result is negative. Years after 2107 do not fit in seven bits and give 0, like those before
// 1980.
int StampoDos(TDateTime data) {
    int anno = 0, mese = 0, giorno = 0, ore = 0, minuti = 0, secondi = 0, ms = 0;
    DecodeDate(data, anno, mese, giorno);
    DecodeTime(data, ore, minuti, secondi, ms);
    if (anno < 1980 || anno > 2107) return 0;
    const std::uint32_t d = static_cast<std::uint32_t>((anno - 1980) << 9 | mese << 5 | giorno);
    const std::uint32_t t = static_cast<std::uint32_t>(ore << 11 | minuti << 5 | secondi / 2);
    return static_cast<int>(static_cast<std::int32_t>(d << 16 | t));
}

TDateTime DataDaStampoDos(int stampo) {
    const auto s = static_cast<std::uint32_t>(stampo);
    const int d = static_cast<int>(s >> 16), t = static_cast<int>(s & 0xFFFF);
    TDateTime data = 0, ora = 0;
    if (!TryEncodeDate((d >> 9) + 1980, (d >> 5) & 15, d & 31, data)) return 0;
    if (!TryEncodeTime(t >> 11, (t >> 5) & 63, (t & 31) * 2, 0, ora)) return 0;
    return data + ora;
}

TDateTime DataFile(std::string_view percorso) {
    const TDateTime eta = FileAge(percorso);
    // The round trip through the stamp drops the odd second; without it a file would look newer
    // than its own recorded stamp.
    return eta < 0 ? 0 : DataDaStampoDos(StampoDos(eta));
}

bool FormatoDiStampaValido(const std::string& percorso) {
    try {
        TfrTemplate modello;
        LoadTemplateFromFile(modello, percorso);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> CandidatiAggiornamento(const TStringList& stato,
                                                const std::string& aggiornamenti,
                                                const std::string& report) {
    std::vector<std::string> candidati;
    for (const std::string& nome : ListFolder(aggiornamenti, "*.frf")) {
        const TDateTime d = DataFile(PathJoin(aggiornamenti, nome));
        TDateTime r = 0;
        int valore = 0;
        const int at = stato.IndexOfName(nome);
        // An entry whose value is no integer falls through to the installed file, as if it were
        // absent.
        if (at >= 0 && TryStrToInt(Trim(stato.ValueFromIndex(at)), valore))
            r = DataDaStampoDos(valore);
        else if (FileExists(PathJoin(report, nome)))
            r = DataFile(PathJoin(report, nome));
        // Equal times are not offered. The template is parsed last, only for files that are newer.
        if (d > r && FormatoDiStampaValido(PathJoin(aggiornamenti, nome)))
            candidati.push_back(nome);
    }
    return candidati;
}

void RegistraAggiornamenti(TStringList& stato, const std::vector<std::string>& nomi,
                           const std::string& aggiornamenti) {
    for (const std::string& nome : nomi) {
        const std::string valore = IntToStr(StampoDos(DataFile(PathJoin(aggiornamenti, nome))));
        const int at = stato.IndexOfName(nome);
        if (at >= 0)
            stato.SetString(at, stato.Names(at) + "=" + valore);
        else
            stato.Add(nome + "=" + valore);
    }
}

std::string NomeBackupReport(TDateTime adesso) {
    int anno = 0, mese = 0, giorno = 0, ore = 0, minuti = 0, secondi = 0, ms = 0;
    DecodeDate(adesso, anno, mese, giorno);
    DecodeTime(adesso, ore, minuti, secondi, ms);
    auto due = [](int n) { return (n < 10 ? "0" : "") + IntToStr(n); };
    return "Reports." + IntToStr(anno) + "_" + IntToStr(mese) + "_" + IntToStr(giorno) + "." +
           due(ore) + "_" + due(minuti) + "_" + due(secondi) + ".bkp";
}
