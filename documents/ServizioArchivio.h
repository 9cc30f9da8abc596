// What the saving of a document needs of the archive, which sits above the documents in the
// layering: the archive registers its one service here at start-up and the documents call it
// through this interface only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/DateTime.h"

class TChiaveDocumento;
class TDataSet;
class TScritturaArchivio;

class IArchivioDocumenti {
public:
    virtual ~IArchivioDocumenti() = default;

    // The loaded index (TabellaFatture).
    virtual TDataSet& Elenco() = 0;
    virtual int ProssimoNumero(int anno) = 0;
    // Loads the index of the current type and the year; the year of the loaded index (0 when
    // none was loaded).
    virtual void CaricaElencoDocumenti(int anno) = 0;
    virtual int AnnoElenco() const = 0;
    virtual bool TrovaDocumento(int numero, std::string_view modificatore) = 0;
    // Warns about a document of the loaded index with a lower number and a later date; true to
    // go on. An archive without chronology checks lets every number through.
    virtual bool VerificaCronologia(int /*numero*/, std::string_view /*modificatore*/,
                                    TDateTime /*data*/) {
        return true;
    }
    virtual std::string VerificaTipologiaElenco(TDataSet& tabella, std::string_view chiave) = 0;
    // Shows "MsgErr.WrongSave" for `funzione`, asks the program to end and raises.
    [[noreturn]] virtual void SegnalaDisallineamento(std::string_view funzione,
                                                     std::string_view esito) = 0;
    virtual std::string ImpostaTipologia(std::string_view codice) = 0;
    // The index file of a type (its code) and a year, the current type left as it is; "" when
    // the archive cannot tell.
    virtual std::string PercorsoElenco(std::string_view /*codice*/, int /*anno*/) { return {}; }
    virtual void SalvaElencoCorrente(int anno) = 0;
    // An index table saved as the index of the current type and the year (after the check).
    virtual void SalvaElencoDocumenti(TDataSet& tabella, int anno) = 0;
    // The same, as a step of an archive change (`tiene`: the table is the loaded index).
    virtual void PreparaElencoDocumenti(TDataSet& /*tabella*/, int /*anno*/,
                                        TScritturaArchivio& /*scrittura*/, bool /*tiene*/) {}
    // Under the archive's lock: loads the index of the current type and the year again when
    // its file changed since it was loaded or written here (another workstation wrote it), or
    // when another index is loaded. True when it loaded it.
    virtual bool RileggiElencoSeCambiato(int /*anno*/) { return false; }
    // Changes rows of the index of the current type and the year as one change on disk under
    // the archive's lock: the index is read again first when another workstation wrote it,
    // then `cambia` edits it (finding its rows again by their keys) and may stage other files
    // of the same change; when it gives false it has changed nothing and nothing is written.
    // Raises "Archivio in uso da ...", the read-only refusal or the write's failure, with the
    // index in memory as it is on disk. True when the change was written.
    virtual bool ModificaElenco(
        int anno,
        const std::function<bool(TDataSet& elenco, TScritturaArchivio& scrittura)>& cambia) = 0;
    virtual std::string PercorsoDocumento(int numero, std::string_view modificatore,
                                          std::string_view denominazione, TDateTime data) = 0;
    virtual bool SalvaFileDocumentoData(TDateTime data, int numero, std::string_view modificatore,
                                        std::string_view denominazione) = 0;
    virtual bool EliminaFattura(int numero, std::string_view modificatore, bool rinumera,
                                bool magazzino) = 0;
    virtual void EliminaRigheVuote() = 0;
    virtual bool ApriDocumento(int numero, std::string_view modificatore,
                               std::string_view denominazione, TDateTime data) = 0;
    // Makes the key's type and year current, loads that index and positions it on the
    // document; false when the index does not hold it.
    virtual bool EsisteDocumento(const TChiaveDocumento& /*chiave*/) { return false; }
    // Asks the program to end in order once the current event is handled.
    virtual void TerminaProgramma() {}
};

// The registered service; null until the archive registers one.
IArchivioDocumenti* ArchivioRegistrato();
void RegistraArchivio(IArchivioDocumenti* archivio);
