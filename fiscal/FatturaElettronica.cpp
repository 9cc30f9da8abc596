/*
 * Turns a document already loaded in the data module into an electronic invoice file by walking an
 * XML template. GeneraXML computes the figures, writes them as text into memory tables the
 * template reads, walks it once to check when asked and once for the output; Scrivi then puts the
 * file and the advanced counters into one batch. That batch, lotto_, is shared state: a guard that
 * finds none opens and confirms it, the others join. The file name and the header table come from
 * separate calls, and GeneraXML takes the path from its caller.
 */
#include "fiscal/FatturaElettronica.h"

#include <optional>
#include <set>

#include "Support/Cartelle.h"
#include "Support/ConfermaLista.h"
#include "Support/DateHelpers.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/StringHelpers.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "documents/CalcolaImporti.h"
#include "documents/ChiaveDocumento.h"
#include "documents/DettagliFe.h"
#include "documents/Importi.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "fiscal/LottoFe.h"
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

// Throws when no company is current. Both counter methods call it inside their try block, where
// the failure becomes a logged false.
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
    // With width 5 and '0', "42" becomes "00042" and "123456" stays as it is. The size test also
    // keeps the unsigned subtraction from wrapping round.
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

namespace {

// Every value is the text the file writes, so that no display setting formats it again.
void PreparaTabellaFe(TvekMemTable& tabella, const char* nome,
                      std::initializer_list<std::pair<const char*, int>> campi) {
    TTableDesign progetto{nome, {}, {}, {}, nullptr, false};
    for (const auto& [campo, dimensione] : campi)
        progetto.Fields.push_back(TFieldDesign{campo, ftString, dimensione});
    ApplyTableDesign(tabella, progetto);
    tabella.Open();
}

void Svuota(TvekMemTable& tabella) {
    tabella.EmptyTable();
}

}  // namespace

// The tables are designed and opened once, here, and stay open between documents; each document
// empties and refills them.
fe_detail::TModuliFe::TModuliFe(TDC& dc) : Moduli(ModuliProgramma(dc)) {
    PreparaTabellaFe(TabellaDocumento, "TabellaDocumento",
                     {{"FormatoTrasmissione", 5},
                      {"ImportoTotaleDocumento", 20},
                      {"Arrotondamento", 20},
                      {"ImportoPagamento", 20},
                      {"ImportoRitenuta", 20},
                      {"ImportoRitenutaEnasarco", 20},
                      {"ImportoBollo", 20},
                      {"CAPCessionario", 5}});
    PreparaTabellaFe(TabellaLinee, "TabellaLinee",
                     {{"NumeroLinea", 8},
                      {"CodiceArticolo", 60},
                      {"Descrizione", 1024},
                      {"Quantita", 24},
                      {"UnitaMisura", 10},
                      {"PrezzoUnitario", 24},
                      {"PrezzoTotale", 24},
                      {"AliquotaIVA", 8},
                      {"Ritenuta", 2},
                      {"Natura", 4}});
    PreparaTabellaFe(TabellaCassa, "TabellaCassa",
                     {{"TipoCassa", 4},
                      {"AlCassa", 8},
                      {"ImportoContributoCassa", 20},
                      {"ImponibileCassa", 20},
                      {"AliquotaIVA", 8},
                      {"Ritenuta", 2},
                      {"Natura", 4}});
    PreparaTabellaFe(TabellaRiepilogo, "TabellaRiepilogo",
                     {{"AliquotaIVA", 8},
                      {"Natura", 4},
                      {"ImponibileImporto", 20},
                      {"Imposta", 20},
                      {"EsigibilitaIVA", 1},
                      {"RiferimentoNormativo", 100}});
    // Moduli receives the addresses of this object's own members, so the object must stay where it
    // is for as long as the modules are used.
    for (auto [nome, tabella] : {std::pair{"TabellaDocumento", &TabellaDocumento},
                                 {"TabellaLinee", &TabellaLinee},
                                 {"TabellaCassa", &TabellaCassa},
                                 {"TabellaRiepilogo", &TabellaRiepilogo}})
        Moduli.AggiungiTabella("Fe", nome, tabella);
}

// TModuliFe is a base, and the first one, because bases are built in order and before members:
// Moduli has to exist when TTemplaterXML receives it.
TFatturaElettronica::TFatturaElettronica(TDC& dc, IArchivioDocumenti& archivio)
    : fe_detail::TModuliFe(dc),
      TTemplaterXML(Moduli),
      dc_(dc),
      archivio_(archivio),
      dao_(std::make_unique<TFatturaElettronicaDao>(dc.DcVantix().TabellaFeDettaglio,
                                                    dc.TabellaClienteInFattura)) {}

// Defined here, where LottoFe.h has made TLottoFe a complete type, which deleting the batch
// requires.
TFatturaElettronica::~TFatturaElettronica() = default;

// ---------------------------------------------------------------------------------------------
// The batch

TFatturaElettronica::TLottoProprio::TLottoProprio(TFatturaElettronica& fe,
                                                  const std::string& cartella)
    : fe_(fe), proprio_(!fe.lotto_) {
    // A guard owns the batch only if none was open when it was built. When Scrivi opens one, the
    // guard inside IncrementaProgressivo is not the owner, so its Conferma does nothing and the
    // file and its counters are confirmed together.
    if (proprio_) fe.IniziaLotto(cartella);
}

// An owner that leaves scope unconfirmed, by an early return or an exception, still confirms what
// the batch holds. Nothing may escape from here, since an exception thrown during unwinding ends
// the program; the failure is logged and shown instead.
TFatturaElettronica::TLottoProprio::~TLottoProprio() {
    if (!proprio_) return;
    try {
        fe_.ConfermaLotto();
    } catch (const std::exception& e) {
        TraceLog("FatturaElettronica", __LINE__, std::string("ConfermaLotto: ") + e.what(), 1);
        MsgError("MsgErr.CannotAddProgressivoFe",
                 "Non è stato possibile salvare il progressivo di invio. Si consiglia di provare "
                 "nuovamente l'esportazione.");
    }
}

// Ownership is dropped first, so that the destructor does not confirm again if ConfermaLotto
// throws. Unlike in the destructor, the exception reaches the caller, who can still report a
// failed outcome.
void TFatturaElettronica::TLottoProprio::Conferma() {
    if (!proprio_) return;
    proprio_ = false;
    fe_.ConfermaLotto();
}

// With a batch already open the call changes nothing, and the folder given here is ignored in
// favour of the first one.
void TFatturaElettronica::IniziaLotto(const std::string& cartella) {
    if (!lotto_) lotto_ = std::make_unique<TLottoFe>(dc_, archivio_, cartella);
}

// The batch is moved out of lotto_ before it is confirmed. Even when Conferma throws, lotto_ is
// empty afterwards and the next guard opens a fresh batch. Without an open batch the call has no
// effect.
void TFatturaElettronica::ConfermaLotto() {
    if (!lotto_) return;
    // The lock goes with the batch, whether or not the change could be made.
    const std::unique_ptr<TLottoFe> lotto = std::move(lotto_);
    lotto->Conferma();
}

// Needs an open batch, as lotto_ is not tested; both callers hold a TLottoProprio while they call.
void TFatturaElettronica::TabellaCambiata(TDataSet& tabella, const char* nome, bool azienda) {
    lotto_->TabellaCambiata(tabella, nome, azienda);
}

// Builds the key of the row under the list's cursor, which must stand on the wanted document. A
// row without a type code takes the one passed in; the year is that of the list the archive has
// loaded, not one read from the row.
TFatturaElettronica::TRigaElenco TFatturaElettronica::RigaElenco(const std::string& tipologia) {
    TDataSet& elenco = archivio_.Elenco();
    std::string tipo = elenco.FieldByName("Tipologia")->AsString();
    return {tipo.empty() ? tipologia : std::move(tipo), archivio_.AnnoElenco(),
            static_cast<int>(elenco.FieldByName("Fattura")->AsInteger()),
            elenco.FieldByName("Modificatore")->AsString()};
}

// ---------------------------------------------------------------------------------------------
// Names and identifiers

std::string NomeFileXmlFe(std::string_view codiceFiscale, int progressivoFile) {
    // Counter 42 gives a name ending in "_00042.xml"; from 100000 on the name grows by a digit
    // instead of repeating.
    return "IT" + std::string(codiceFiscale) + "_" + Riempi(IntToStr(progressivoFile), 5, '0') +
           ".xml";
}

// The number comes from a counter of its own, so an archive and a single file can carry the same
// digits and differ only in the extension.
std::string NomeArchivioFe(std::string_view codiceFiscale, int progressivoArchivio) {
    return "IT" + std::string(codiceFiscale) + "_" + Riempi(IntToStr(progressivoArchivio), 5, '0') +
           ".zip";
}

std::string IdentificativoFe(int numero, std::string_view modificatore, int anno, int progressivo) {
    // Number 12 without a modifier, year 2024, progressive 3 gives "00012" + " " + "24" + "03",
    // that is "00012 2403" before the last replacement. The blank keeps the place of an empty
    // modifier, so the parts after it do not shift.
    const std::string id = Riempi(IntToStr(numero), 5, '0') + Riempi(modificatore, 1, ' ') +
                           IntToStr(anno - 2000) + Riempi(IntToStr(progressivo), 2, '0');
    return TTemplaterXML::SostituisciBarre(id);
}

std::string TestoXmlFe(const std::vector<std::string>& righe) {
    return TestoXmlUtf8(righe);
}

// Matches the bare codes alone, after trimming and upper-casing: " n3 " is caught, while a subcode
// such as "N3.1" passes.
bool NaturaNonPiuAccettata(std::string_view natura) {
    const std::string n = UpperCase(Trim(std::string(natura)));
    return n == "N2" || n == "N3" || n == "N6";
}

// Tells the user itself when the document is missing, so a caller need only stop. GeneraXML turns
// to it when no batch is open or the batch does not find the document.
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
    // Stays 0 when the list has no current row, so the header can be filled for a document that
    // the list does not show.
    int progressivo = 0;
    if (elenco.Active() && !elenco.IsEmpty() && !elenco.Eof()) {
        progressivo = static_cast<int>(elenco.FieldByName("FeProgressivo")->AsInteger());
        // The files this batch wrote for the document and has not yet recorded count.
        if (lotto_) {
            // The key is read from the row, as IncrementaProgressivo does when it advances the
            // number; both sides must build it alike or the pending files would not be counted.
            // With 2 recorded and one pending, the progressive becomes 3.
            const TRigaElenco r = RigaElenco(chiave.Tipologia);
            progressivo +=
                lotto_->ProgressiviInSospeso(r.Tipologia, r.Anno, r.Numero, r.Modificatore);
        }
    }
    const int anno = YearOf(chiave.Data);
    TDataSet& fe = dc_.DcVantix().TabellaFe;
    Apri(fe);
    // TabellaFe is rebuilt to hold one row. A memory table is emptied in one call; any other kind
    // of dataset is deleted row by row, each Delete bringing a remaining row under the cursor
    // until none is left.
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

// Advances the company's two counters by the given steps; a step of 0 leaves that counter as it
// is. After true the callers read the new number from the current row of TabellaFeCount, so the
// cursor must still be on it. An exception, a missing company included, gives false.
bool TFatturaElettronica::IncrementaContatori(int passoArchivio, int passoFile) {
    try {
        const std::string denominazione = DenominazioneBreveCorrente(dc_);
        TLottoProprio lotto(*this);
        TDataSet& contatori = dc_.DcVantix().TabellaFeCount;
        Apri(contatori);
        int archivio = 0, file = 0;
        // A company without a row gets one with both counters starting from 0, so its first file
        // takes number 1.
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
        TabellaCambiata(contatori, "FeCount", false);
        // Inside a batch opened by a caller this does nothing, and the changed table waits for
        // that batch to be confirmed.
        lotto.Conferma();
        return true;
    } catch (const std::exception& e) {
        TraceLog("FatturaElettronica", __LINE__, std::string("IncrementaContatori: ") + e.what(),
                 1);
        TDataSet& contatori = dc_.DcVantix().TabellaFeCount;
        // An error between Edit or Append and Post leaves the table in an editing state;
        // cancelling drops the half-written row before anyone uses the table again.
        if (contatori.Active() && contatori.State() != TDataSetState::dsBrowse) contatori.Cancel();
        return false;
    }
}

// The number is used up as soon as the name is made: a generation refused afterwards does not give
// it back, so gaps in the sequence are normal. An empty result means failure already reported, and
// GeneraXML refuses an empty path.
std::string TFatturaElettronica::CreaNomeFileXML(const TChiaveDocumento& /*chiave*/) {
    if (!IncrementaContatori(0, 1)) {
        SegnalaContatore();
        return {};
    }
    TDataSet& contatori = dc_.DcVantix().TabellaFeCount;
    return NomeFileXmlFe(CodiceFiscaleCorrente(dc_),
                         static_cast<int>(contatori.FieldByName("ProgressivoFile")->AsInteger()));
}

// The steps are swapped here: the archive counter moves and the file counter stays.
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

// Advances the document's own progressive in the batch and the company's global one in
// TabellaDitta. It works on the list's current row and on tipologia_, both left by GeneraXML, so
// it belongs after a generation and before the list moves to another document.
bool TFatturaElettronica::IncrementaProgressivo() {
    try {
        TLottoProprio lotto(*this);
        // Recorded in the index of the document's own year, which GeneraXML loaded, whatever
        // year the archive window shows; the index is read again when the batch records it.
        const TRigaElenco r = RigaElenco(tipologia_);
        lotto_->AvanzaProgressivo(r.Tipologia, r.Anno, r.Numero, r.Modificatore);

        // Taken before the table is edited, because it is the key that finds the company again
        // afterwards.
        const std::string denominazione = DenominazioneBreveCorrente(dc_);
        TDataSet& ditta = dc_.TabellaDitta;
        ditta.Edit();
        ditta.FieldByName("FeProgressivoGlobale")
            ->SetAsInteger(ditta.FieldByName("FeProgressivoGlobale")->AsInteger() + 1);
        ditta.Post();
        TabellaCambiata(ditta, "Ditta", false);
        // Other code reads the current company from this cursor. If the row is not found the user
        // is warned, but the progressive has advanced and the result stays true.
        if (!ditta.Locate("DenominazioneBreve", Variant(denominazione), 0))
            MsgError("MsgErr.CannotReselectDitta",
                     "Non è stato possibile riselezionare l'azienda corrente. Si consiglia di "
                     "uscire da Zelvano.");
        lotto.Conferma();
        return true;
    } catch (const std::exception& e) {
        TraceLog("FatturaElettronica", __LINE__, std::string("IncrementaProgressivo: ") + e.what(),
                 1);
        // Either table may have been left in an editing state, depending on where the error arose,
        // so both are checked and cancelled.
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
    // The lambda captures this object, so the services must not be kept beyond its life. They are
    // built anew for each walk.
    servizi.trovaDettaglio = [this](int idLinea, int area) {
        return dao_->TrovaDettaglioFe(idLinea, area);
    };
    return servizi;
}

std::vector<std::string> TFatturaElettronica::ElaboraTemplate(
    std::vector<std::string>& righeTemplate, std::vector<std::string>& messaggi, bool tronca) {
    // An empty CartellaTemplate means the application's own "Templates" folder; GeneraXML applies
    // the same rule.
    const std::string cartella =
        CartellaTemplate.empty() ? AppSubDir("Templates") : CartellaTemplate;
    return ElaboraTemplateDaCartella(TDialettoTemplate::FatturaElettronica, cartella, Servizi(),
                                     righeTemplate, messaggi, tronca);
}

// Walks lines that were read beforehand, where ElaboraTemplate goes to the folder. The lines and
// hints are passed as const, so the checking pass cannot alter what the writing pass will read.
std::vector<std::string> TFatturaElettronica::Cammina(const std::vector<std::string>& righe,
                                                      const TStringList& hints,
                                                      std::vector<std::string>& messaggi,
                                                      bool tronca) {
    return ElaboraRigheTemplate(TDialettoTemplate::FatturaElettronica, righe, hints, Servizi(),
                                tronca, messaggi);
}

// Gathers header, lines and VAT references into plain structures, so that CalcolaDatiFe can work
// without the datasets.
TDatiFe TFatturaElettronica::DatiDocumento() {
    TDataSet& h = dc_.TabellaClienteInFattura;
    // A missing text column reads as empty. The numeric and boolean helpers below use the field
    // without a test, so their columns must exist.
    auto testo = [](TDataSet& t, const char* campo) {
        const TField* f = t.FindField(campo);
        return f ? f->AsString() : std::string();
    };
    auto numero = [&h](const char* campo) { return h.FieldByName(campo)->AsFloat(); };
    auto vero = [&h](const char* campo) { return h.FieldByName(campo)->AsBoolean(); };
    TTestataDocumentoFe t;
    t.Tipologia = testo(h, "Tipologia");
    t.AliquotaContributi = numero("Aliquota");
    t.TipoCassa = testo(h, "TipoCassa");
    t.IvaSuContributi = vero("IvaSuContributi");
    t.RitenutaSuContributi = vero("RitenutaSuContributi");
    t.EnasarcoSuContributi = vero("RitenutaEnasarcoSuContributi");
    t.RitenutaTotale = numero("RitenutaTotale");
    t.EnasarcoTotale = numero("RitenutaEnasarcoTotale");
    t.ImportoComplessivo = numero("ImportoComplessivo");
    t.ScontoTotale = numero("ScontoTotale");
    t.ImportoBollo = numero("ImportoBollo");
    t.TipoFatturaElettronica = testo(h, "TipoFatturaElettronica");
    t.CodiceDestinatario = testo(h, "CodiceDestinatario");
    t.PartitaIva = testo(h, "PartitaIVA");
    t.CodiceFiscale = testo(h, "CodiceFiscale");
    t.CodiceStato = testo(h, "CodiceStato");
    t.CAP = testo(h, "CAP");
    // Kept as a member because GeneraXML later hands it to ControllaDatiFe together with the
    // computed figures.
    testata_ = t;

    std::vector<TRigaDocumentoFe> righe;
    TDataSet& articoli = dc_.TabellaArticoliInFattura;
    Apri(articoli);
    // The walk moves a cursor shared with the rest of the program, so the position is taken here
    // and restored after the last row.
    const TBookmark posizione = articoli.GetBookmark();
    for (articoli.First(); !articoli.Eof(); articoli.Next()) {
        // The amounts are computed from the row under the cursor, so this call belongs inside the
        // loop, before Next.
        const std::unique_ptr<TImportiRiga> importi = CalcolaImportiRiga(articoli);
        TRigaDocumentoFe r;
        r.Nome = testo(articoli, "Nome");
        r.Descrizione = testo(articoli, "Descrizione");
        r.Misura = testo(articoli, "Misura");
        r.CodiceIva = testo(articoli, "CodiceIva");
        r.Natura = testo(articoli, "Natura");
        r.EsigibilitaIva = testo(articoli, "EsigibilitaIva");
        r.Quantita = importi->Quantita;
        r.PrezzoScontato = importi->PrezzoScontato;
        r.IVA = importi->IVA;
        r.Descrittivo = articoli.FieldByName("Descrittivo")->AsBoolean();
        r.NoRitenuta = articoli.FieldByName("NoRitenuta")->AsBoolean();
        r.NoRitenutaEnasarco = articoli.FieldByName("NoRitenutaEnasarco")->AsBoolean();
        r.NoContributi = articoli.FieldByName("NoContributi")->AsBoolean();
        righe.push_back(std::move(r));
    }
    articoli.GotoBookmark(posizione);

    std::vector<TRiferimentoFe> riferimenti;
    TDataSet& riepilogo = dc_.TabellaRiepilogoIva;
    // The VAT summary is optional: when it is closed no reference is passed on. The lines are
    // indispensable, which is why their table is opened instead of skipped.
    if (riepilogo.Active()) {
        const TBookmark r = riepilogo.GetBookmark();
        for (riepilogo.First(); !riepilogo.Eof(); riepilogo.Next())
            riferimenti.push_back({riepilogo.FieldByName("Aliquota")->AsFloat(),
                                   testo(riepilogo, "Natura"), testo(riepilogo, "EsigibilitaIva"),
                                   testo(riepilogo, "RiferimentoNormativo")});
        riepilogo.GotoBookmark(r);
    }
    const TDecimali& decimali = Decimali();
    return CalcolaDatiFe(t, righe, riferimenti, decimali.Articoli, decimali.Prezzi);
}

// Writes the computed figures as text into the tables registered under "Fe". Amounts and rates are
// formatted with two decimals, quantities and unit prices with the decimals carried by the data
// itself.
void TFatturaElettronica::CompilaTabelleDati(const TDatiFe& d) {
    auto scrivi = [](TvekMemTable& t, const char* campo, const std::string& valore) {
        t.FieldByName(campo)->SetAsString(valore);
    };
    auto importo = [](double x) { return NumeroFe(x, 2); };
    // The invoice format knows only "SI" for a withholding mark, so false becomes an empty text
    // and not "NO".
    auto siNo = [](bool si) { return si ? std::string("SI") : std::string(); };

    TvekMemTable& doc = TabellaDocumento;
    Svuota(doc);
    doc.Append();
    scrivi(doc, "FormatoTrasmissione", d.FormatoTrasmissione);
    scrivi(doc, "ImportoTotaleDocumento", importo(d.ImportoTotaleDocumento));
    // A zero rounding is left empty, while the other amounts of this row are written even when
    // they are zero.
    scrivi(doc, "Arrotondamento", d.Arrotondamento != 0 ? importo(d.Arrotondamento) : "");
    scrivi(doc, "ImportoPagamento", importo(d.ImportoPagamento));
    scrivi(doc, "ImportoRitenuta", importo(d.ImportoRitenuta));
    scrivi(doc, "ImportoRitenutaEnasarco", importo(d.ImportoEnasarco));
    scrivi(doc, "ImportoBollo", importo(d.ImportoBollo));
    scrivi(doc, "CAPCessionario", d.CapCessionario);
    doc.Post();

    // Tables outlive a document, so without this the lines of the previous invoice would appear in
    // the next file. The same holds for the two tables below.
    Svuota(TabellaLinee);
    for (const TLineaFe& l : d.Linee) {
        TabellaLinee.Append();
        scrivi(TabellaLinee, "NumeroLinea", IntToStr(l.Numero));
        scrivi(TabellaLinee, "CodiceArticolo", l.Codice);
        scrivi(TabellaLinee, "Descrizione", l.Descrizione);
        scrivi(TabellaLinee, "Quantita", NumeroFe(l.Quantita, d.DecimaliQuantita));
        scrivi(TabellaLinee, "UnitaMisura", l.Misura);
        scrivi(TabellaLinee, "PrezzoUnitario", NumeroFe(l.PrezzoUnitario, d.DecimaliPrezzi));
        scrivi(TabellaLinee, "PrezzoTotale", importo(l.PrezzoTotale));
        scrivi(TabellaLinee, "AliquotaIVA", importo(l.Aliquota));
        scrivi(TabellaLinee, "Ritenuta", siNo(l.Ritenuta));
        scrivi(TabellaLinee, "Natura", l.Natura);
        TabellaLinee.Post();
    }

    // With no fund contribution in the data the loop does not run and the table stays empty.
    Svuota(TabellaCassa);
    for (const TCassaFe& c : d.Cassa) {
        TabellaCassa.Append();
        scrivi(TabellaCassa, "TipoCassa", c.TipoCassa);
        scrivi(TabellaCassa, "AlCassa", importo(c.AlCassa));
        scrivi(TabellaCassa, "ImportoContributoCassa", importo(c.Importo));
        scrivi(TabellaCassa, "ImponibileCassa", importo(c.Imponibile));
        scrivi(TabellaCassa, "AliquotaIVA", importo(c.AliquotaIva));
        scrivi(TabellaCassa, "Ritenuta", siNo(c.Ritenuta));
        scrivi(TabellaCassa, "Natura", c.Natura);
        TabellaCassa.Post();
    }

    Svuota(TabellaRiepilogo);
    for (const TRiepilogoFe& r : d.Riepilogo) {
        TabellaRiepilogo.Append();
        scrivi(TabellaRiepilogo, "AliquotaIVA", importo(r.Aliquota));
        scrivi(TabellaRiepilogo, "Natura", r.Natura);
        scrivi(TabellaRiepilogo, "ImponibileImporto", importo(r.Imponibile));
        scrivi(TabellaRiepilogo, "Imposta", importo(r.Imposta));
        scrivi(TabellaRiepilogo, "EsigibilitaIVA", r.EsigibilitaIva);
        scrivi(TabellaRiepilogo, "RiferimentoNormativo", r.Riferimento);
        TabellaRiepilogo.Post();
    }
}

// Reads the tables that CompilaTabelleDati filled, so it must follow it. A table that is closed or
// lacks the "Natura" column is passed over.
void TFatturaElettronica::VerificaNature(std::vector<std::string>& messaggi) {
    std::set<std::string> segnalate;
    for (TDataSet* t :
         {static_cast<TDataSet*>(&TabellaLinee), static_cast<TDataSet*>(&TabellaRiepilogo),
          static_cast<TDataSet*>(&TabellaCassa)}) {
        if (!t->Active() || t->FindField("Natura") == nullptr) continue;
        const TBookmark posizione = t->GetBookmark();
        for (t->First(); !t->Eof(); t->Next()) {
            const std::string natura = UpperCase(Trim(t->FieldByName("Natura")->AsString()));
            // insert().second is true only the first time a code is added: "N2" on three lines and
            // in the summary gives one message. Codes still accepted never enter the set, because
            // the first test fails before the insertion.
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
    // An optional lets the guard be built inside the try block and still live to the end of the
    // method, so that the file and the counters share one batch.
    std::optional<TLottoProprio> lotto;
    try {
        lotto.emplace(*this);
        lotto_->ScriviFile(percorso, TestoXmlFe(righe));
    } catch (const std::exception& e) {
        const TMessageParams p{percorso, e.what()};
        MsgErrorParams("MsgErr.CannotWriteXmlFe",
                       "Non è stato possibile scrivere il file {0}.\n\n{1}", p);
        return EsitoErrore;
    }
    // The progressive advances after the file has been accepted; a failed write has already
    // returned and leaves it alone.
    bool registrato = IncrementaProgressivo();
    if (registrato) {
        try {
            // When a caller opened the batch this does nothing, and success then means that the
            // file and counters are held by that batch, to be confirmed by its owner.
            lotto->Conferma();
        } catch (const std::exception& e) {
            TraceLog("FatturaElettronica", __LINE__, std::string("Scrivi: ") + e.what(), 1);
            registrato = false;
        }
    }
    // Reached both when the counters could not advance and when the batch could not be confirmed;
    // either way the caller gets an error even though the file itself was accepted.
    if (!registrato) {
        MsgError("MsgErr.CannotAddProgressivoFe",
                 "Non è stato possibile salvare il progressivo di invio. Si consiglia di provare "
                 "nuovamente l'esportazione.");
        return EsitoErrore;
    }
    return {};
}

std::string TFatturaElettronica::GeneraXML(const TChiaveDocumento& chiave,
                                           const std::string& percorso, bool verifica) {
    // A batch reads each index once; a document it does not find is looked for as ever.
    if (!(lotto_ && lotto_->TrovaDocumento(chiave)) && !DocumentoInElencoFe(archivio_, chiave))
        return EsitoErrore;
    // Remembered for IncrementaProgressivo, which receives no key and needs a type code for list
    // rows that have none.
    tipologia_ = chiave.Tipologia;
    // A blank path, such as a failed CreaNomeFileXML returns, stops the generation before the
    // header row is edited.
    if (Trim(percorso).empty()) {
        SegnalaContatore();
        return EsitoErrore;
    }

    TDataSet& testata = dc_.TabellaClienteInFattura;
    // With 1000 taxable, 220 VAT, 50 of line discounts and a withholding of -200, the stored total
    // is 1070; 1070 - 50 + 200 gives back 1220.
    testata.Edit();
    // Taxable amount plus VAT, before the withholdings: the stored total adds the line
    // discounts back and holds the withholdings (negative amounts).
    testata.FieldByName("ImportoComplessivoConRitenuta")
        ->SetAsFloat(testata.FieldByName("ImportoComplessivo")->AsFloat() -
                     testata.FieldByName("ScontoTotale")->AsFloat() -
                     testata.FieldByName("RitenutaTotale")->AsFloat() -
                     testata.FieldByName("RitenutaEnasarcoTotale")->AsFloat());
    testata.Post();
    // This order matters: the first call sets testata_ and the figures, the second fills the
    // tables, and the checks and both walks below depend on them.
    dati_ = DatiDocumento();
    CompilaTabelleDati(dati_);

    // Both passes of this generation walk the files as they are now.
    const std::string cartella =
        CartellaTemplate.empty() ? AppSubDir("Templates") : CartellaTemplate;
    const std::vector<std::string> righe =
        LeggiRighe(PathJoin(cartella, NomeFileTemplate(TDialettoTemplate::FatturaElettronica)));
    TStringList hints;
    for (std::string& r :
         LeggiRighe(PathJoin(cartella, NomeFileHints(TDialettoTemplate::FatturaElettronica))))
        hints.Add(std::move(r));

    // Checking has two levels. Errors that would have the file rejected end the generation; the
    // other findings are listed and the user decides. With verifica false both are skipped and the
    // file is written directly.
    if (verifica) {
        // What the exchange system would reject is never written: the user is told what to
        // fix and where.
        const std::vector<std::string> scarti = ControllaDatiFe(dati_, testata_);
        if (!scarti.empty()) {
            std::string elenco;
            for (const std::string& m : scarti) elenco += "\n\n- " + m;
            const TMessageParams p{chiave.GetNumeroCompleto(), elenco};
            MsgErrorParams("MsgErr.FeScartataSdi",
                           "Il file XML della fattura {0} non è stato prodotto: il Sistema di "
                           "Interscambio lo scarterebbe. Correggere:{1}",
                           p);
            return EsitoAbort;
        }
        std::vector<std::string> messaggi;
        // This pass is made for its messages alone and its output is dropped. It runs with tronca
        // false, the writing pass with true.
        Cammina(righe, hints, messaggi, false);
        VerificaNature(messaggi);
        for (std::string& m : AvvisiDatiFe(dati_)) messaggi.push_back(std::move(m));
        if (!messaggi.empty()) {
            TStringList voci;
            for (const std::string& m : messaggi) voci.Add(m);
            std::unique_ptr<TFormConfermaLista> lista(ConfermaLista::Create());
            // If the list cannot be shown the user cannot accept the findings, so the generation
            // stops as if they had been refused.
            if (!lista) return EsitoAbort;
            const std::unique_ptr<TStringList> scelte = lista->Execute(
                "Errori validazione",
                "Durante la generazione del file XML per la fattura <b>" +
                    chiave.GetNumeroCompleto() +
                    "</b> sono stati riscontrati i seguenti errori.<br><br>Il documento prodotto "
                    "potrebbe non essere valido.",
                voci, true, true, false, 560, 460, 90);
            // No result or an empty selection counts as a refusal: nothing is written and the
            // progressive does not advance.
            if (!scelte || scelte->Count() == 0) return EsitoAbort;
        }
    }
    // Messages of the writing pass are collected and not shown; when checking was asked for, the
    // user has already answered the findings of the first pass.
    std::vector<std::string> scartati;
    const std::vector<std::string> uscita = Cammina(righe, hints, scartati, true);
    // A walk that yields no lines ends here without an error: no file is written and no
    // progressive is used.
    if (uscita.empty()) return {};
    return Scrivi(percorso, uscita);
}
