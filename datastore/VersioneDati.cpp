// The data version check and the upgrade stages. See VersioneDati.h.
#include "datastore/VersioneDati.h"

#include "Support/Help.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace VersioneDati {

namespace {

constexpr std::string_view kForza = "FORCE_DATA_UPDATE:";

double Campo(TDataSet& riga, const char* nome) {
    TField* f = riga.FindField(nome);
    return f ? f->AsFloat() : 0.0;
}

// Loads the file into a scratch table, lets `cambia` edit each row, and saves it back over the
// file (always, as the stage does, even when nothing changed).
template <typename Cambia>
void RiscriviTabella(TDC& dc, const std::string& percorso, Cambia cambia) {
    const std::string file = ResolvePath(percorso);
    if (!FileExists(file)) return;
    TvekMemTable t;
    t.LoadFromFileViaFormat(file, &dc.SaveFormat);
    t.First();
    while (!t.Eof()) {
        t.Edit();
        cambia(t);
        t.Post();
        t.Next();
    }
    t.SaveToFileViaFormat(file, &dc.SaveFormat);
}

void NormalizzaClienti(TDC& dc, const std::string& percorso) {
    RiscriviTabella(dc, percorso, [](TvekMemTable& t) {
        t.FieldByName("ModalitaPagamento")->SetAsString(t.FieldByName("BancaAppoggio")->AsString());
    });
}

void NormalizzaArticoli(TDC& dc, const std::string& percorso) {
    RiscriviTabella(dc, percorso, [](TvekMemTable& t) {
        TField* listino = t.FieldByName("Listino");
        if (listino->IsNull()) listino->SetAsString("Standard");
    });
}

// Visits every company of the companies table in order, each made current.
template <typename Visita>
void PerOgniAzienda(TDC& dc, Visita visita) {
    TvekMemTable& ditte = dc.TabellaDitta;
    if (!ditte.Active()) return;
    ditte.First();
    while (!ditte.Eof()) {
        visita();
        ditte.Next();
    }
}

}  // namespace

bool VerificaVersioneDati() {
    TConfigurazione* cfg = GetConfigurazione();
    if (cfg->ReadBool(Sezione, ChiaveInCorso, false)) return true;
    const std::string memorizzata = cfg->ReadString(Sezione, ChiaveVersione, "1.0.0");
    // Group by group: "3.10" is newer than "3.8.8", which the single number would miss.
    return CompareVersions(memorizzata, TDC::VersioneDati) < 0;
}

bool ForzaAggiornamentoDati(const std::vector<std::string>& argomenti) {
    for (const std::string& a : argomenti) {
        const std::string t = Trim(a);
        if (t.compare(0, kForza.size(), kForza) != 0) continue;
        return Trim(t.substr(kForza.size())) == "1";
    }
    return false;
}

bool ConfermaAggiornamento() {
    if (MsgQuestionTitled("MsgQst.ConfirmDbUpdate",
                          "E' stata installata una versione più aggiornata di Zelvano. Prima di "
                          "poter utilizzare Zelvano è necessario importare le tabelle. Procedere "
                          "con l'importazione delle tabelle?",
                          "Aggiornamento tabelle") != 6)
        return false;
    return MsgQuestion("MsgQst.ContinueDbUpdate",
                       "Il processo di aggiornamento potrebbe richiedere diversi minuti. Durante "
                       "questo periodo è indispensabile evitare l'interruzione forzata del "
                       "processo fino all'avvio di Zelvano. Continuare con il processo di "
                       "aggiornamento?") == 6;
}

bool ControllaVersioneDati(TDC& dc, const std::vector<std::string>& argomenti) {
    if (!VerificaVersioneDati() && !ForzaAggiornamentoDati(argomenti)) return true;
    if (!ConfermaAggiornamento()) return false;
    TConfigurazione* cfg = GetConfigurazione();
    cfg->WriteBool(Sezione, ChiaveInCorso, true);
    dc.AggiornaTabelle();
    NormalizzaAnagrafiche(dc);
    RicalcolaTotaliElenchi(dc);
    cfg->WriteBool(Sezione, ChiaveInCorso, false);
    return true;
}

void NormalizzaAnagrafiche(TDC& dc) {
    if (!dc.TabellaDitta.Active() || dc.TabellaDitta.IsEmpty())
        dc.CaricaTabella(true, &dc.TabellaDitta, "Data", "Ditta", "Ordine");
    NormalizzaArticoli(dc, dc.ComponiPercorsoTabella(true, "Articoli"));
    NormalizzaClienti(dc, dc.ComponiPercorsoTabella(true, "Clienti"));
    PerOgniAzienda(dc, [&] {
        NormalizzaClienti(dc, dc.ComponiPercorsoTabella(false, "Clienti"));
        NormalizzaArticoli(dc, dc.ComponiPercorsoTabella(false, "Articoli"));
    });
}

void RicalcolaTotaliElenchi(TDC& dc) {
    const std::vector<std::string> archivi = dc.CodiciArchivio();
    PerOgniAzienda(dc, [&] {
        for (const std::string& codice : archivi) {
            const std::string maschera = dc.ComponiPercorsoTabella(false, codice + "*");
            for (const std::string& nome :
                 ListFolder(ExtractFilePath(maschera), ExtractFileName(maschera))) {
                RiscriviTabella(dc, ExtractFilePath(maschera) + nome, [](TvekMemTable& t) {
                    t.FieldByName("ImportoComplessivo")->SetAsFloat(CalcolaImportoComplessivo(t));
                    t.FieldByName("ImportoPagare")->SetAsFloat(CalcolaImportoPagare(t));
                });
            }
        }
    });
}

double CalcolaImportoComplessivo(TDataSet& riga) {
    return Campo(riga, "ImportoTotale") + Campo(riga, "ScontoTotale") +
           Campo(riga, "AliquotaTotale") + Campo(riga, "IVATotale") +
           Campo(riga, "RitenutaTotale") + Campo(riga, "RitenutaEnasarcoTotale") +
           Campo(riga, "ScostamentoScorporoNegativo");
}

double CalcolaImportoPagare(TDataSet& riga) {
    return Campo(riga, "ImportoTotale") + Campo(riga, "AliquotaTotale") + Campo(riga, "IVATotale") +
           Campo(riga, "RitenutaTotale") + Campo(riga, "RitenutaEnasarcoTotale") +
           Campo(riga, "ScostamentoScorporoNegativo") - Campo(riga, "IvaSeparata");
}

}  // namespace VersioneDati
