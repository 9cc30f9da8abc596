// Saving a composed document: totals, document file, stock, agent movement and index row.
//
// Order, so that the archive holds the document exactly once whatever step fails or is cut
// short, and two workstations never lose a save or share a number:
//   0. the archive's lock, the change a killed save left completed, and the index and the
//      stock, movement and line-reference tables read again when another program wrote them;
//   1. checks that change nothing: the loaded index belongs to the document's archive, no other
//      document of the archive and year holds the number (the document's own earlier row is
//      no clash);
//   2. stock and agent movement, in memory;
//   3. the index row, in memory;
//   4. one change on disk (TScritturaArchivio): the new document file, the changed tables, the
//      index (the old year's too when the date moved to another year), and the old version's
//      file removed when its path differs from the new one.
// A failure before 4 stands puts the tables in memory back; the disk then holds the old
// version, and after 4 the new one, both whole.
#include <memory>
#include <set>

#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "datastore/DcVantix.h"
#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/MemTable.h"
#include "documents/Agenti.h"
#include "documents/CalcolaImporti.h"
#include "documents/DettagliFe.h"
#include "documents/FileDocumento.h"
#include "documents/GiornaleModifiche.h"
#include "documents/ScritturaArchivio.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/Streams.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

namespace {

// Index fields the save writes from the header and its totals; every other field of a stored
// document's row is carried over to its new row.
const std::set<std::string>& CampiScritti() {
    static const std::set<std::string> campi = {"Fattura",
                                                "Modificatore",
                                                "Data",
                                                "Denominazione",
                                                "Ritenuta",
                                                "ImportoTotale",
                                                "ScontoTotale",
                                                "AliquotaTotale",
                                                "IVATotale",
                                                "RitenutaTotale",
                                                "RitenutaEnasarcoTotale",
                                                "DataScadenza",
                                                "Pagato",
                                                "DataPagamento",
                                                "Tipologia",
                                                "Protetta",
                                                "ImportoComplessivo",
                                                "IdAgente",
                                                "ScostamentoScorporoPositivo",
                                                "ScostamentoScorporoNegativo",
                                                "ImportoPagare",
                                                "IvaSeparata",
                                                "Avanzamento",
                                                "Elettronica"};
    return campi;
}

int Anno(TDateTime data) {
    int a = 0, m = 0, g = 0;
    DecodeDate(data, a, m, g);
    return a;
}

TvekMemTable& Mem(TDataSet& t, const char* nome) {
    auto* m = dynamic_cast<TvekMemTable*>(&t);
    if (!m) throw EInvalidOperation(std::string("Tabella in memoria attesa: ") + nome);
    return *m;
}

}  // namespace

int TCalcolaImporti::SalvaDatiInArchivio(TDataSet& elenco, const TAggregazioneImporti& totali,
                                         bool proteggi, const TValoriMantenuti& valoriMantenuti,
                                         bool sovrascrivi) {
    TDataSet& testata = Tabella(tabelle_.ClienteInFattura, "TabellaClienteInFattura");
    testata.First();
    const int numero = testata.FieldByName("Numero")->AsInteger();
    if (sovrascrivi)
        elenco.Edit();
    else
        elenco.Append();
    try {
        for (const auto& [nome, valore] : valoriMantenuti)
            if (TField* f = elenco.FindField(nome)) f->SetAsVariant(valore);
        elenco.FieldByName("Fattura")->SetAsInteger(numero);
        for (const char* nome :
             {"Modificatore", "Data", "Denominazione", "Ritenuta", "Tipologia", "DataScadenza",
              "Pagato", "DataPagamento", "IdAgente", "Elettronica", "Avanzamento"}) {
            TField* da = testata.FieldByName(nome);
            TField* a = elenco.FieldByName(nome);
            if (da->IsNull())
                a->Clear();
            else
                a->SetAsVariant(da->AsVariant());
        }
        elenco.FieldByName("ImportoTotale")->SetAsFloat(totali.ImportoTotale);
        elenco.FieldByName("ScontoTotale")->SetAsFloat(totali.ScontoTotale);
        elenco.FieldByName("AliquotaTotale")->SetAsFloat(totali.AliquotaTotale);
        elenco.FieldByName("IVATotale")->SetAsFloat(totali.IvaTotale);
        elenco.FieldByName("IvaSeparata")->SetAsFloat(totali.IvaSeparata);
        elenco.FieldByName("RitenutaTotale")->SetAsFloat(totali.RitenutaTotale);
        elenco.FieldByName("RitenutaEnasarcoTotale")->SetAsFloat(totali.RitenutaEnasarcoTotale);
        elenco.FieldByName("ImportoComplessivo")->SetAsFloat(totali.ImportoComplessivo);
        elenco.FieldByName("ScostamentoScorporoPositivo")
            ->SetAsFloat(totali.ScostamentoScorporoPositivo);
        elenco.FieldByName("ScostamentoScorporoNegativo")
            ->SetAsFloat(totali.ScostamentoScorporoNegativo);
        elenco.FieldByName("ImportoPagare")->SetAsFloat(totali.GetImportoPagare());
        elenco.FieldByName("Protetta")->SetAsBoolean(proteggi);
        elenco.Post();
    } catch (...) {
        elenco.Cancel();
        throw;
    }
    return numero;
}

bool TCalcolaImporti::SalvaDocumento(int vecchioNumero, const std::string& vecchioModificatore,
                                     bool proteggi, bool mostra) {
    IArchivioDocumenti* archivio = ArchivioRegistrato();
    if (!archivio) throw EInvalidOperation("Archivio dei documenti non disponibile");
    if (!DcVantix) throw EInvalidOperation("Modulo dati degli agenti non disponibile");
    TDataSet& testata = Tabella(tabelle_.ClienteInFattura, "TabellaClienteInFattura");
    TDataSet& righe = Tabella(tabelle_.ArticoliInFattura, "TabellaArticoliInFattura");
    TDataSet& vecchie = Tabella(tabelle_.VecchiArticoliInFattura, "TabellaVecchiArticoliInFattura");
    TvekMemTable& magazzino = Mem(Tabella(tabelle_.Magazzino, "TabellaMagazzino"), "Magazzino");
    TvekMemTable& movimenti = DcVantix->TabellaMovimentiAgente;
    TvekMemTable& riferimentiFe = DcVantix->TabellaFeDettaglio;

    archivio->EliminaRigheVuote();
    TAggregazioneImporti totali, listino;
    TStringList valori, valoriListino;
    valori.SetOwnsObjects(true);
    valoriListino.SetOwnsObjects(true);
    CalcolaTotali(&totali, &valori, false);
    CalcolaTotali(&listino, &valoriListino, true);
    ScriviTotali(totali);

    testata.First();
    int numero = testata.FieldByName("Numero")->AsInteger();
    const std::string modificatore = testata.FieldByName("Modificatore")->AsString();
    const std::string tipologia = testata.FieldByName("Tipologia")->AsString();
    const std::string denominazione = testata.FieldByName("Denominazione")->AsString();
    const TDateTime data = testata.FieldByName("Data")->AsDateTime();
    const int anno = Anno(data);
    TField* campoAgente = testata.FieldByName("IdAgente");
    const int agente = campoAgente->IsNull() ? -1 : campoAgente->AsInteger();
    const bool caricoAgente = testata.FieldByName("CaricoAgente")->AsBoolean();

    // Everything below runs under the archive's lock, on the tables as the disk holds them
    // now: another workstation may have saved since they were loaded.
    std::unique_ptr<TScritturaArchivio> scrittura;
    try {
        scrittura = std::make_unique<TScritturaArchivio>(*DcVantix->DC());
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "SalvaDocumento", 1);
        return false;
    }

    // 1. Checks that change nothing.
    bool riletto = false;
    if (vecchioNumero < 0 && archivio->AnnoElenco() != anno) {
        archivio->ImpostaTipologia(tipologia);
        archivio->CaricaElencoDocumenti(anno);
    } else {
        const bool libero = vecchioNumero >= 0 || !archivio->TrovaDocumento(numero, modificatore);
        riletto = archivio->RileggiElencoSeCambiato(archivio->AnnoElenco()) && libero;
    }
    TvekMemTable& elenco = Mem(archivio->Elenco(), "TabellaFatture");
    const std::string esito =
        archivio->VerificaTipologiaElenco(elenco, ChiaveTipologia(DescrizioneTipologia(tipologia)));
    if (!esito.empty()) archivio->SegnalaDisallineamento("SalvaDatiInArchivio", esito);
    // A new document's number that was free here and another workstation took meanwhile: the
    // document takes the next free one rather than being refused or sharing it.
    if (riletto && vecchioNumero < 0 && archivio->TrovaDocumento(numero, modificatore)) {
        while (archivio->TrovaDocumento(numero, modificatore)) ++numero;
        testata.First();
        testata.Edit();
        testata.FieldByName("Numero")->SetAsInteger(numero);
        testata.Post();
    }

    const bool vecchio =
        vecchioNumero >= 0 && archivio->TrovaDocumento(vecchioNumero, vecchioModificatore);
    if (vecchioNumero >= 0 && !vecchio)
        MsgError("MsgErr.NoDocFind", "Impossibile trovare la fattura.");
    TValoriMantenuti mantenuti;
    std::string vecchioTipo = tipologia;
    TDateTime vecchiaData = data;
    std::string vecchioFile;
    if (vecchio) {
        for (int i = 0; i < elenco.FieldCount(); ++i) {
            TField* f = elenco.Fields()[i];
            if (!f->IsNull() && !CampiScritti().count(f->FieldName()))
                mantenuti.emplace_back(f->FieldName(), f->AsVariant());
        }
        vecchioTipo = elenco.FieldByName("Tipologia")->AsString();
        vecchiaData = elenco.FieldByName("Data")->AsDateTime();
        vecchioFile = archivio->PercorsoDocumento(vecchioNumero, vecchioModificatore,
                                                  elenco.FieldByName("Denominazione")->AsString(),
                                                  vecchiaData);
    }
    // A stored document whose date moved to another year leaves the index of its old year
    // (a table of its own, written with the change) and joins the index of the new one.
    const int vecchioAnno = Anno(vecchiaData);
    const bool cambioAnno = vecchio && vecchioAnno != anno;
    TvekMemTable elencoVecchio;
    TGiornaleModifiche giornale;
    if (cambioAnno) {
        elenco.Delete();
        TvekBinaryStreamFormat formatoCopia;
        TMemoryStream copia;
        elenco.SaveToStreamViaFormat(copia, &formatoCopia);
        copia.Seek(0, TSeekOrigin::soBeginning);
        elencoVecchio.LoadFromStreamViaFormat(copia, &formatoCopia);
        if (!elencoVecchio.Active()) elencoVecchio.Open();
        archivio->CaricaElencoDocumenti(anno);
    }
    const bool stessaChiave = vecchioNumero >= 0 && vecchioNumero == numero &&
                              vecchioModificatore == modificatore && !cambioAnno;
    if (!stessaChiave && archivio->TrovaDocumento(numero, modificatore)) {
        MsgErrorParams("MsgErr.DocumentoEsistente",
                       "Esiste già un documento con il numero {0}: il documento non è stato "
                       "salvato.",
                       {IntToStr(numero) + modificatore});
        if (cambioAnno) archivio->CaricaElencoDocumenti(vecchioAnno);
        return false;
    }

    // The undo puts back the tables in memory only: no file changes before the change is
    // made as one (TScritturaArchivio). A save edits or adds one row of what may be a year of
    // many documents (and deletes the old one of a document renumbered within its year): only
    // those rows are kept.
    const bool eliminaRiga = vecchio && !stessaChiave && !cambioAnno;
    giornale.Righe(elenco);
    giornale.Tabella(magazzino);
    giornale.Tabella(movimenti);
    // The line references follow a stored document whose type, number, modifier or date
    // changed, so that they neither get lost nor pass to a later document of the old key.
    const std::string vecchioIdFe =
        vecchio ? IdDocFe(vecchioTipo, vecchioNumero, vecchioModificatore, vecchiaData) : "";
    const std::string nuovoIdFe = IdDocFe(tipologia, numero, modificatore, data);
    const bool spostaRiferimenti = vecchio && vecchioIdFe != nuovoIdFe;
    if (spostaRiferimenti) giornale.Tabella(riferimentiFe);
    std::string nuovoFile;
    try {
        // 2. Stock: the old lines come back, the new ones are taken.
        bool magazzinoCambiato = MuoviMagazzino(vecchie, true);
        magazzinoCambiato = MuoviMagazzino(righe, false) || magazzinoCambiato;
        // The movement of the stored version goes with its own type and date.
        bool movimentiCambiati =
            vecchioNumero >= 0 &&
            EliminaMovimentoAgente(vecchioTipo, vecchioNumero, vecchioModificatore, vecchiaData);
        if (agente >= 0) {
            RegistraMovimentoAgente(agente, tipologia, numero, modificatore, data, denominazione,
                                    totali, listino, caricoAgente);
            movimentiCambiati = true;
        }

        const bool riferimentiCambiati =
            spostaRiferimenti && SpostaDettagliFe(riferimentiFe, vecchioIdFe, nuovoIdFe);

        // 3. The index row. A document moved to another year left its old year's index
        // already; the row of its old number in the new year is another document's.
        if (eliminaRiga && archivio->TrovaDocumento(vecchioNumero, vecchioModificatore)) {
            giornale.PrimaDiEliminare(elenco);
            elenco.Delete();
        }
        const bool sovrascrivi = stessaChiave && archivio->TrovaDocumento(numero, modificatore);
        if (sovrascrivi) giornale.PrimaDiModificare(elenco);
        SalvaDatiInArchivio(elenco, totali, proteggi, mantenuti, sovrascrivi);
        if (!sovrascrivi) giornale.Aggiunta(elenco);

        // 4. One change on disk: the document file (over the one at its name, if any), the
        // tables that changed, the index, and the old version's file when its name differs.
        TDC& dc = scrittura->Dc();
        nuovoFile = archivio->PercorsoDocumento(numero, modificatore, denominazione, data);
        scrittura->Scrivi(nuovoFile, ByteDocumento(dc, righe, testata));
        if (magazzinoCambiato) scrittura->Tabella(magazzino, DcVantix->PercorsoMagazzino());
        if (movimentiCambiati) scrittura->Tabella(movimenti, DcVantix->PercorsoMovimentiAgente());
        if (riferimentiCambiati) scrittura->Tabella(riferimentiFe, DcVantix->PercorsoFeDettaglio());
        archivio->PreparaElencoDocumenti(elenco, anno, *scrittura, true);
        if (cambioAnno)
            archivio->PreparaElencoDocumenti(elencoVecchio, vecchioAnno, *scrittura, false);
        if (!vecchioFile.empty() && ResolvePath(vecchioFile) != ResolvePath(nuovoFile))
            scrittura->Rimuovi(vecchioFile);
        scrittura->Conferma();
        giornale.Conferma();
    } catch (const std::exception& e) {
        try {
            giornale.Annulla();
        } catch (const std::exception& annullo) {
            ReportCaught(annullo, "", "SalvaDocumento", 2);
        }
        // The reason goes with the box: a user can act on "the name cannot be used", not on
        // "a problem".
        ReportCaught(e, "Problema nel salvataggio del documento.\n\n" + ExceptionMessage(e),
                     "SalvaDocumento", 1);
        return false;
    }
    scrittura.reset();

    if (mostra) {
        archivio->ImpostaTipologia(tipologia);
        archivio->ApriDocumento(numero, modificatore, denominazione, data);
    }
    return true;
}
