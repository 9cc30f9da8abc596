/*
 * Stores a document that is already in, or is loaded into, the current-document tables. Both entry
 * points end in Salva, which settles date, type, year and number in that order, because each step
 * depends on the one before. It then writes date and number back to the header, empties the copies
 * of the previously loaded document and hands over to the amounts calculation, whose result is
 * returned. The tables are shared through the data module, so their previous contents are replaced
 * by an import.
 */
#include "archive/ImportazioneDocumenti.h"

#include "Support/DateHelpers.h"
#include "Support/Messaggi.h"
#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/CalcolaImporti.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/DateTime.h"
#include "platform/base/Paths.h"
#include "platform/db/Fields.h"

namespace {

// The next number the index of the header's type and year does not hold.
int NumeroLibero(TArchivioDocumenti& archivio, int numero, const std::string& modificatore,
                 int anno) {
    const int prossimo = archivio.ProssimoNumero(anno);
    // A number below 1 is replaced without a lookup. Otherwise number and modifier are looked up
    // together, and a number that is not found is kept.
    if (numero < 1 || archivio.TrovaDocumento(numero, modificatore)) return prossimo;
    return numero;
}

bool Salva(TArchivioDocumenti& archivio, bool verificaCronologia, bool mostra) {
    TDC& dc = archivio.Dc();
    TvekMemTable& testata = dc.TabellaClienteInFattura;
    testata.First();
    const std::string modificatore = testata.FieldByName("Modificatore")->AsString();
    const std::string tipologia = testata.FieldByName("Tipologia")->AsString();
    TDateTime data = testata.FieldByName("Data")->AsDateTime();
    if (YearOf(data) < 2000) data = Date();
    // Must come before the number is chosen, since the lookups that follow work on the type and
    // year selected here. The year is that of the corrected date.
    archivio.ImpostaTipologiaAnno(DescrizioneTipologia(tipologia), YearOf(data));
    const int numero = NumeroLibero(archivio, testata.FieldByName("Numero")->AsInteger(),
                                    modificatore, YearOf(data));
    // Checked before the header is edited, so a refusal leaves the record's date and number as
    // they were.
    if (verificaCronologia && !archivio.VerificaCronologia(numero, modificatore, data))
        return false;
    testata.Edit();
    testata.FieldByName("Data")->SetAsDateTime(data);
    testata.FieldByName("Numero")->SetAsInteger(numero);
    testata.Post();
    SvuotaCopieCaricate(dc);
    return TCalcolaImporti::Istanza().SalvaDocumento(-1, "", false, mostra);
}

}  // namespace

void SvuotaCopieCaricate(TDC& dc) {
    for (TvekMemTable* t :
         {&dc.TabellaVecchioClienteInFattura, &dc.TabellaVecchiArticoliInFattura}) {
        // The table may still be closed at this point, and it is opened before being emptied.
        if (!t->Active()) t->Open();
        t->EmptyTable();
    }
}

TRichiestaImportazione LeggiRichiestaImportazione(const std::string& richiesta) {
    std::string testo = richiesta;
    // The text "a""b%$%c" in its quotes becomes a"b%$%c, giving the items path a"b and the header
    // path c. Reading stops at the first quote that is not doubled, and whatever follows it is
    // dropped.
    if (!testo.empty() && testo[0] == '"') {
        std::string dentro;
        for (std::size_t i = 1; i < testo.size(); ++i) {
            if (testo[i] == '"') {
                if (i + 1 < testo.size() && testo[i + 1] == '"') {
                    dentro += '"';
                    ++i;
                    continue;
                }
                break;
            }
            dentro += testo[i];
        }
        testo = dentro;
    }
    const auto separatore = testo.find("%$%");
    if (separatore == std::string::npos) return {testo, ""};
    return {testo.substr(0, separatore), testo.substr(separatore + 3)};
}

bool ImportaDocumento(TArchivioDocumenti& archivio, const std::string& richiesta,
                      bool finestraPrincipale) {
    if (!finestraPrincipale) {
        MsgInfoTitled("MsgInfo.FromMainForm",
                      "Per poter importare delle fatture è necessario tornare nella schermata "
                      "principale",
                      "Impossibile importare");
        return false;
    }
    const TRichiestaImportazione file = LeggiRichiestaImportazione(richiesta);
    TDC& dc = archivio.Dc();
    // The files are read as they are and never written.
    dc.TabellaClienteInFattura.LoadFromFileViaFormat(ResolvePath(file.cliente), &dc.SaveFormat);
    dc.TabellaArticoliInFattura.LoadFromFileViaFormat(ResolvePath(file.articoli), &dc.SaveFormat);
    for (TvekMemTable* t : {&dc.TabellaClienteInFattura, &dc.TabellaArticoliInFattura})
        if (!t->Active()) t->Open();
    // The number comes from the index of the document's own year.
    TvekMemTable& testata = dc.TabellaClienteInFattura;
    testata.First();
    testata.Edit();
    // Zero makes NumeroLibero take the next number without looking up the one in the file, and the
    // file's modifier is dropped with it.
    testata.FieldByName("Numero")->SetAsInteger(0);
    testata.FieldByName("Modificatore")->SetAsString("");
    testata.Post();
    return Salva(archivio, false, true);
}

bool SalvaDocumentoImportato(TArchivioDocumenti& archivio, bool verificaCronologia) {
    return Salva(archivio, verificaCronologia, false);
}
