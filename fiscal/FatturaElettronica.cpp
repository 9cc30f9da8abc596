#include "fiscal/FatturaElettronica.h"

#include <set>

#include "Support/Cartelle.h"
#include "Support/ConfermaLista.h"
#include "Support/DateHelpers.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/StringHelpers.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "documents/CalcolaImporti.h"
#include "documents/ChiaveDocumento.h"
#include "documents/DettagliFe.h"
#include "documents/Importi.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "fiscal/ModuliProgramma.h"
#include "fiscal/MotoreTemplate.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

namespace {

void Apri(TDataSet& t) {
    if (!t.Active()) t.Open();
}

std::string DenominazioneBreveCorrente(TDC& dc) {
    TDataSet& ditta = dc.TabellaDitta;
    if (!ditta.Active() || ditta.IsEmpty() || ditta.Eof())
        throw EInvalidOperation("Nessuna azienda corrente");
    return ditta.FieldByName("DenominazioneBreve")->AsString();
}

std::string CodiceFiscaleCorrente(TDC& dc) {
    return dc.TabellaDitta.FieldByName("CodiceFiscale")->AsString();
}

// Pads on the left and never cuts: a number past the width keeps all its digits, so that
// file names and identifiers stay unique.
std::string Riempi(std::string_view testo, size_t larghezza, char riempitivo) {
    std::string r(testo);
    if (r.size() < larghezza) r.insert(0, larghezza - r.size(), riempitivo);
    return r;
}

// A counter that could not be advanced: the caller must not go on with an empty name.
void SegnalaContatore() {
    MsgError("MsgErr.CannotAddContatoreFe",
             "Non è stato possibile assegnare il numero del file per la fattura elettronica. "
             "L'operazione è stata annullata.");
}

}  // namespace

fe_detail::TModuliFe::TModuliFe(TDC& dc) : Moduli(ModuliProgramma(dc)) {}

TFatturaElettronica::TFatturaElettronica(TDC& dc, IArchivioDocumenti& archivio)
    : fe_detail::TModuliFe(dc),
      TTemplaterXML(Moduli),
      dc_(dc),
      archivio_(archivio),
      dao_(std::make_unique<TFatturaElettronicaDao>(dc.DcVantix().TabellaFeDettaglio,
                                                    dc.TabellaClienteInFattura)) {}

TFatturaElettronica::~TFatturaElettronica() = default;

// ---------------------------------------------------------------------------------------------
// Names and identifiers

std::string NomeFileXmlFe(std::string_view codiceFiscale, int progressivoFile) {
    return "IT" + std::string(codiceFiscale) + "_" + Riempi(IntToStr(progressivoFile), 5, '0') +
           ".xml";
}

std::string NomeArchivioFe(std::string_view codiceFiscale, int progressivoArchivio) {
    return "IT" + std::string(codiceFiscale) + "_" + Riempi(IntToStr(progressivoArchivio), 5, '0') +
           ".zip";
}

std::string IdentificativoFe(int numero, std::string_view modificatore, int anno, int progressivo) {
    const std::string id = Riempi(IntToStr(numero), 5, '0') + Riempi(modificatore, 1, ' ') +
                           IntToStr(anno - 2000) + Riempi(IntToStr(progressivo), 2, '0');
    return TTemplaterXML::SostituisciBarre(id);
}

std::string TestoXmlFe(const std::vector<std::string>& righe) {
    return TestoXmlUtf8(righe);
}

bool NaturaNonPiuAccettata(std::string_view natura) {
    const std::string n = UpperCase(Trim(std::string(natura)));
    return n == "N2" || n == "N3" || n == "N6";
}

bool DocumentoInElencoFe(IArchivioDocumenti& archivio, const TChiaveDocumento& chiave) {
    if (archivio.EsisteDocumento(chiave)) return true;
    const TMessageParams p{DescrizioneTipologia(chiave.Tipologia) + " " +
                           chiave.GetNumeroCompleto() + " del " + DateToStr(chiave.Data)};
    MsgErrorParams("MsgErr.FeDocumentoNonTrovato",
                   "Il documento {0} non è presente nell'elenco dei documenti del suo anno: "
                   "il file XML non è stato prodotto.",
                   p);
    return false;
}

// ---------------------------------------------------------------------------------------------
// The header table and the counters

void TFatturaElettronica::CompilaTabellaFe(const TChiaveDocumento& chiave) {
    TraceLog("FatturaElettronica", __LINE__, "CompilaTabellaFe " + chiave.GetIdFattura(), 1);
    TDataSet& elenco = archivio_.Elenco();
    const int progressivo = elenco.Active() && !elenco.IsEmpty() && !elenco.Eof()
                                ? static_cast<int>(elenco.FieldByName("FeProgressivo")->AsInteger())
                                : 0;
    const int anno = YearOf(chiave.Data);
    TDataSet& fe = dc_.DcVantix().TabellaFe;
    Apri(fe);
    auto* memoria = dynamic_cast<TvekMemTable*>(&fe);
    if (memoria != nullptr) {
        memoria->EmptyTable();
    } else {
        fe.First();
        while (!fe.IsEmpty()) fe.Delete();
    }
    fe.Append();
    fe.FieldByName("TipoDocumento")->SetAsString(TipoDocumentoFe(chiave));
    fe.FieldByName("Divisa")->SetAsString("EUR");
    fe.FieldByName("Anno")->SetAsInteger(anno);
    fe.FieldByName("Art73")->SetAsString("");
    fe.FieldByName("Progressivo")->SetAsInteger(progressivo);
    fe.FieldByName("Identificativo")
        ->SetAsString(IdentificativoFe(chiave.Numero, chiave.Modificatore, anno, progressivo));
    fe.Post();
}

bool TFatturaElettronica::IncrementaContatori(int passoArchivio, int passoFile) {
    try {
        const std::string denominazione = DenominazioneBreveCorrente(dc_);
        TDataSet& contatori = dc_.DcVantix().TabellaFeCount;
        Apri(contatori);
        int archivio = 0, file = 0;
        if (contatori.Locate("DenominazioneBreve", Variant(denominazione), 0)) {
            archivio = static_cast<int>(contatori.FieldByName("ProgressivoArchivio")->AsInteger());
            file = static_cast<int>(contatori.FieldByName("ProgressivoFile")->AsInteger());
            contatori.Edit();
        } else {
            contatori.Append();
            contatori.FieldByName("DenominazioneBreve")->SetAsString(denominazione);
        }
        contatori.FieldByName("ProgressivoArchivio")->SetAsInteger(archivio + passoArchivio);
        contatori.FieldByName("ProgressivoFile")->SetAsInteger(file + passoFile);
        contatori.Post();
        dc_.SalvaTabellaAuto(&contatori, "Data", "FeCount", 1);
        return true;
    } catch (const std::exception& e) {
        TraceLog("FatturaElettronica", __LINE__, std::string("IncrementaContatori: ") + e.what(),
                 1);
        TDataSet& contatori = dc_.DcVantix().TabellaFeCount;
        if (contatori.Active() && contatori.State() != TDataSetState::dsBrowse) contatori.Cancel();
        return false;
    }
}

std::string TFatturaElettronica::CreaNomeFileXML(const TChiaveDocumento& /*chiave*/) {
    if (!IncrementaContatori(0, 1)) {
        SegnalaContatore();
        return {};
    }
    TDataSet& contatori = dc_.DcVantix().TabellaFeCount;
    return NomeFileXmlFe(CodiceFiscaleCorrente(dc_),
                         static_cast<int>(contatori.FieldByName("ProgressivoFile")->AsInteger()));
}

std::string TFatturaElettronica::CreaNomeArchivio() {
    if (!IncrementaContatori(1, 0)) {
        SegnalaContatore();
        return {};
    }
    TDataSet& contatori = dc_.DcVantix().TabellaFeCount;
    return NomeArchivioFe(
        CodiceFiscaleCorrente(dc_),
        static_cast<int>(contatori.FieldByName("ProgressivoArchivio")->AsInteger()));
}

bool TFatturaElettronica::IncrementaProgressivo() {
    try {
        TDataSet& elenco = archivio_.Elenco();
        elenco.Edit();
        elenco.FieldByName("FeProgressivo")
            ->SetAsInteger(elenco.FieldByName("FeProgressivo")->AsInteger() + 1);
        elenco.Post();
        // The index of the document's own year, which GeneraXML loaded, whatever year the
        // archive window shows.
        archivio_.SalvaElencoDocumenti(elenco, annoElenco_);

        const std::string denominazione = DenominazioneBreveCorrente(dc_);
        TDataSet& ditta = dc_.TabellaDitta;
        ditta.Edit();
        ditta.FieldByName("FeProgressivoGlobale")
            ->SetAsInteger(ditta.FieldByName("FeProgressivoGlobale")->AsInteger() + 1);
        ditta.Post();
        dc_.SalvaTabellaAuto(&ditta, "Data", "Ditta", 1);
        if (!ditta.Locate("DenominazioneBreve", Variant(denominazione), 0))
            MsgError("MsgErr.CannotReselectDitta",
                     "Non è stato possibile riselezionare l'azienda corrente. Si consiglia di "
                     "uscire da Zelvano.");
        return true;
    } catch (const std::exception& e) {
        TraceLog("FatturaElettronica", __LINE__, std::string("IncrementaProgressivo: ") + e.what(),
                 1);
        for (TDataSet* t : {&archivio_.Elenco(), static_cast<TDataSet*>(&dc_.TabellaDitta)})
            if (t->Active() && t->State() != TDataSetState::dsBrowse) t->Cancel();
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The walk and the file

TServiziTemplate TFatturaElettronica::Servizi() {
    TServiziTemplate servizi;
    servizi.tabelle = &Tabelle();
    servizi.avviso = [](const std::string& testo) { ShowMessageBox(testo, "", MB_OK); };
    servizi.trovaDettaglio = [this](int idLinea, int area) {
        return dao_->TrovaDettaglioFe(idLinea, area);
    };
    return servizi;
}

std::vector<std::string> TFatturaElettronica::ElaboraTemplate(
    std::vector<std::string>& righeTemplate, std::vector<std::string>& messaggi, bool tronca) {
    const std::string cartella =
        CartellaTemplate.empty() ? AppSubDir("Templates") : CartellaTemplate;
    return ElaboraTemplateDaCartella(TDialettoTemplate::FatturaElettronica, cartella, Servizi(),
                                     righeTemplate, messaggi, tronca);
}

std::vector<std::string> TFatturaElettronica::Cammina(const std::vector<std::string>& righe,
                                                      const TStringList& hints,
                                                      std::vector<std::string>& messaggi,
                                                      bool tronca) {
    return ElaboraRigheTemplate(TDialettoTemplate::FatturaElettronica, righe, hints, Servizi(),
                                tronca, messaggi);
}

void TFatturaElettronica::CompilaContributi() {
    // Contributions printed in the body already have their summary rows; those added under
    // the totals do not, and the invoice must still declare them, one per VAT rate and nature.
    TDataSet& testata = dc_.TabellaClienteInFattura;
    TDataSet& contributi = dc_.TabellaStampaContributi;
    Apri(contributi);
    if (testata.FieldByName("ContributiCorpoFattura")->AsBoolean()) return;
    auto* memoria = dynamic_cast<TvekMemTable*>(&contributi);
    if (memoria != nullptr) memoria->EmptyTable();
    const double aliquota = testata.FieldByName("Aliquota")->AsFloat();
    if (aliquota == 0) return;
    const std::string tipoCassa = testata.FieldByName("TipoCassa")->AsString();
    const bool ivaSuContributi = testata.FieldByName("IvaSuContributi")->AsBoolean();
    const bool ritenuta = testata.FieldByName("RitenutaSuContributi")->AsBoolean();
    struct Voce {
        double aliquotaIva;
        std::string natura;
        long double imponibile;
        double importo;
    };
    std::vector<Voce> voci;
    TDataSet& righe = dc_.TabellaArticoliInFattura;
    const TBookmark posizione = righe.GetBookmark();
    for (righe.First(); !righe.Eof(); righe.Next()) {
        if (righe.FieldByName("NoContributi")->AsBoolean()) continue;
        const std::unique_ptr<TImportiRiga> importi = CalcolaImportiRiga(righe);
        const long double base =
            static_cast<long double>(importi->PrezzoScontato) * importi->Quantita;
        const double importo = ArrotondaTotale(base * aliquota * 0.01L);
        if (importo == 0) continue;
        const double aliquotaIva = ivaSuContributi ? righe.FieldByName("IVA")->AsFloat() : 0.0;
        const std::string natura = righe.FieldByName("Natura")->AsString();
        bool trovata = false;
        for (Voce& v : voci)
            if (v.aliquotaIva == aliquotaIva && v.natura == natura) {
                v.imponibile += base;
                v.importo += importo;
                trovata = true;
            }
        if (!trovata) voci.push_back({aliquotaIva, natura, base, importo});
    }
    righe.GotoBookmark(posizione);
    for (const Voce& v : voci) {
        contributi.Append();
        contributi.FieldByName("TipoCassa")->SetAsString(tipoCassa);
        contributi.FieldByName("Aliquota")->SetAsFloat(aliquota);
        contributi.FieldByName("Importo")->SetAsFloat(v.importo);
        contributi.FieldByName("Imponibile")->SetAsFloat(static_cast<double>(v.imponibile));
        contributi.FieldByName("AliquotaIva")->SetAsFloat(v.aliquotaIva);
        if (ritenuta) contributi.FieldByName("Ritenuta")->SetAsString("SI");
        contributi.FieldByName("Natura")->SetAsString(v.natura);
        contributi.Post();
    }
}

void TFatturaElettronica::VerificaNature(std::vector<std::string>& messaggi) {
    std::set<std::string> segnalate;
    for (TDataSet* t : {static_cast<TDataSet*>(&dc_.TabellaStampaArticoli),
                        static_cast<TDataSet*>(&dc_.TabellaRiepilogoIva),
                        static_cast<TDataSet*>(&dc_.TabellaStampaContributi)}) {
        if (!t->Active() || t->FindField("Natura") == nullptr) continue;
        const TBookmark posizione = t->GetBookmark();
        for (t->First(); !t->Eof(); t->Next()) {
            const std::string natura = UpperCase(Trim(t->FieldByName("Natura")->AsString()));
            if (NaturaNonPiuAccettata(natura) && segnalate.insert(natura).second) {
                const TMessageParams p{natura};
                messaggi.push_back(ReplaceMessageParams(
                    "La natura {0} non è più accettata dallo SDI: indicare un sottocodice.", &p));
            }
        }
        t->GotoBookmark(posizione);
    }
}

std::string TFatturaElettronica::Scrivi(const std::string& percorso,
                                        const std::vector<std::string>& righe) {
    try {
        WriteFileAtomically(percorso, TestoXmlFe(righe));
    } catch (const std::exception& e) {
        const TMessageParams p{percorso, e.what()};
        MsgErrorParams("MsgErr.CannotWriteXmlFe",
                       "Non è stato possibile scrivere il file {0}.\n\n{1}", p);
        return EsitoErrore;
    }
    if (!IncrementaProgressivo()) {
        MsgError("MsgErr.CannotAddProgressivoFe",
                 "Non è stato possibile salvare il progressivo di invio. Si consiglia di provare "
                 "nuovamente l'esportazione.");
        return EsitoErrore;
    }
    return {};
}

std::string TFatturaElettronica::GeneraXML(const TChiaveDocumento& chiave,
                                           const std::string& percorso, bool verifica) {
    if (!DocumentoInElencoFe(archivio_, chiave)) return EsitoErrore;
    annoElenco_ = archivio_.AnnoElenco();
    if (Trim(percorso).empty()) {
        SegnalaContatore();
        return EsitoErrore;
    }

    TDataSet& testata = dc_.TabellaClienteInFattura;
    testata.Edit();
    testata.FieldByName("ImportoComplessivoConRitenuta")
        ->SetAsFloat(testata.FieldByName("ImportoComplessivo")->AsFloat() -
                     testata.FieldByName("RitenutaTotale")->AsFloat() -
                     testata.FieldByName("ScontoTotale")->AsFloat());
    testata.Post();
    CompilaContributi();

    // Both passes of this generation walk the files as they are now.
    const std::string cartella =
        CartellaTemplate.empty() ? AppSubDir("Templates") : CartellaTemplate;
    const std::vector<std::string> righe =
        LeggiRighe(PathJoin(cartella, NomeFileTemplate(TDialettoTemplate::FatturaElettronica)));
    TStringList hints;
    for (std::string& r :
         LeggiRighe(PathJoin(cartella, NomeFileHints(TDialettoTemplate::FatturaElettronica))))
        hints.Add(std::move(r));

    if (verifica) {
        std::vector<std::string> messaggi;
        Cammina(righe, hints, messaggi, false);
        VerificaNature(messaggi);
        if (!messaggi.empty()) {
            TStringList voci;
            for (const std::string& m : messaggi) voci.Add(m);
            std::unique_ptr<TFormConfermaLista> lista(ConfermaLista::Create());
            if (!lista) return EsitoAbort;
            const std::unique_ptr<TStringList> scelte = lista->Execute(
                "Errori validazione",
                "Durante la generazione del file XML per la fattura <b>" +
                    chiave.GetNumeroCompleto() +
                    "</b> sono stati riscontrati i seguenti errori.<br><br>Il documento prodotto "
                    "potrebbe non essere valido.",
                voci, true, true, false, 560, 460, 90);
            if (!scelte || scelte->Count() == 0) return EsitoAbort;
        }
    }
    std::vector<std::string> scartati;
    const std::vector<std::string> uscita = Cammina(righe, hints, scartati, true);
    if (uscita.empty()) return {};
    return Scrivi(percorso, uscita);
}
