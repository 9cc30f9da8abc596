// The electronic-invoice references of a document line: five groups (purchase order,
// contract, agreement, receipt, linked invoices) of six texts each, one row of
// TabellaFeDettaglio per document, line and group that holds any text. The one store of
// those rows: the item page loads and stores them, the template engine looks them up, and the
// archive moves them with a document whose key changes and deletes them with the document.
// Widget-free: the item page hands the texts of its editors in and takes them back.
//
// The document key carries the date as "dd/mm/yyyy" whatever the user's date format, the form
// that the files of earlier installations carry, so that a change of the locale orphans no
// record.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/base/DateTime.h"

class TDataSet;

inline constexpr int GruppiFe = 5;
// The six reference fields, in the order of the page's rows.
inline constexpr std::array<const char*, 6> CampiFe = {
    "FeIdDocumento", "FeData", "FeNumItem", "FeCodiceCommConv", "FeCodiceCUP", "FeCodiceCIG"};
using TRiferimentiFe = std::array<std::string, CampiFe.size()>;
using TGruppiFe = std::array<TRiferimentiFe, GruppiFe>;

// Tipologia ";" Numero ";" Modificatore ";" date as dd/mm/yyyy.
std::string IdDocFe(std::string_view tipologia, int numero, std::string_view modificatore,
                    TDateTime data);
// The key of the document whose header row is current in `testata` (the fields "Tipologia",
// "Numero", "Modificatore" and "Data").
std::string IdDocFe(const TDataSet& testata);

// The lookup the template engine makes for a line and a kind of reference.
class TFatturaElettronicaDao {
public:
    TFatturaElettronicaDao(TDataSet& dettaglio, const TDataSet& testata)
        : dettaglio_(dettaglio), testata_(testata) {}

    // True when the current document holds a record for the line and the kind; that record is
    // then the current one.
    bool TrovaDettaglioFe(int idLinea, int tipo);

private:
    TDataSet& dettaglio_;
    const TDataSet& testata_;
};

// The group's texts of the line; all empty when none are stored or the line has no id.
TRiferimentiFe CaricaDettagliFe(TDataSet& dettaglio, std::string_view idDoc, int idLinea,
                                int gruppo);
// Replaces the line's rows with the groups that hold any text (not saved to file).
void SalvaDettagliFe(TDataSet& dettaglio, std::string_view idDoc, int idLinea,
                     const TGruppiFe& gruppi);
// Removes every group of the line (not saved to file).
void EliminaDettagliFe(TDataSet& dettaglio, std::string_view idDoc, int idLinea);
// A line id never used in the document: one more than the highest over its lines and its
// stored references, so two lines confirmed in the same second never share references.
int ProssimoIdLinea(TDataSet& righe, TDataSet& dettaglio, std::string_view idDoc);

// Removes every row of the document; true when there was one (not saved to file).
bool EliminaDettagliDocumentoFe(TDataSet& dettaglio, std::string_view idDoc);
// Gives the rows of `vecchioId` the key `nuovoId`. Rows already under the new key are left
// from a document that no longer exists (or, on a re-save, were stored by the item page under
// the document's new key) and win over the moved ones: a moved row whose line and group the
// new key already holds is dropped. True when a row changed (not saved to file).
bool SpostaDettagliFe(TDataSet& dettaglio, std::string_view vecchioId, std::string_view nuovoId);
