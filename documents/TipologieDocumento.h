// The six fixed document types: which archive each is saved in, its names, and three switches
// of behaviour. The table fills itself in code on first use and nothing edits it; each type is
// read into one cached object per run that callers never free.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/StringList.h"

// Type codes used across the program ("PF" lives only in the types table).
inline constexpr const char* TIPO_FATTURA = "FT";
inline constexpr const char* TIPO_NOTA_ACCREDITO = "NA";
inline constexpr const char* TIPO_ACCOMPAGNATORIA = "AC";
inline constexpr const char* TIPO_PREVENTIVO = "PV";
inline constexpr const char* TIPO_DDT = "DT";

class TTipologiaDocumento : public TObject {
public:
    std::string TipoArchivio;
    std::string TipoDocumento;
    std::string Descrizione;
    std::string DescrizionePlurale;
    std::string DescrizioneBreve;
    int IndiceImmagine = 0;
    // The wizard shows the transport-data page after the item page.
    bool DatiTrasporto = false;
    // Default of the item page's "Scarica magazzino".
    bool DefaultMagazzino = false;
    // Captions read "un nuovo" + name, otherwise "una nuova" + name.
    bool Maschile = false;
};

// Appends the six rows when the table is empty, then has the built-in print wordings rebuilt
// (they are made per type). A table holding any row counts as complete.
void InizializzaTipologieDocumenti();
void AggiungiTipologia(std::string_view tipoArchivio, std::string_view tipoDocumento,
                       std::string_view descrizione, std::string_view plurale,
                       std::string_view breve, bool maschile, int indiceImmagine,
                       bool datiTrasporto, bool defaultMagazzino);

// Distinct values in table order; the caller owns the list.
std::unique_ptr<TStringList> ElencoTipiArchivio();
std::unique_ptr<TStringList> ElencoTipiDocumento();

// Null when nothing matches. The objects belong to the type cache.
TTipologiaDocumento* TrovaTipologia(std::string_view codice);
TTipologiaDocumento* TrovaTipologiaPerDescrizione(std::string_view testo);
// Position the table (case ignored, whole values only); false leaves it where it was.
bool CercaTipologia(std::string_view codice);
bool CercaTipologiaPerDescrizione(std::string_view testo);
// The cached object of the current row, created on first read.
TTipologiaDocumento* LeggiTipologiaCorrente();

class TDataSet;

// The types table: the data module's when it handed one over, else one of this unit's with the
// designed fields, open from first use.
TDataSet& TabellaTipologieDocumenti();
// The data module hands over its table at start-up (null goes back to this unit's own).
void ImpostaTabellaTipologie(TDataSet* tabella);

// Called after the rows are appended; the registries install the rebuild of the built-in
// print wordings here at start-up.
void ImpostaCaricaDicitureDefault(std::function<void()> carica);

// The type key "TipoArchivio.TipoDocumento" of the type whose description, plural or short
// name equals the text without regard to case (tried in that order); "" when none does.
std::string ChiaveTipologia(std::string_view descrizione);
// The Descrizione of the type whose code equals the text without regard to case; "" when none.
std::string DescrizioneTipologia(std::string_view codice);
// The text before the first "." (the whole text without one): the archive code of a type key.
std::string ArchivioDaChiave(std::string_view chiave);
