// The electronic-invoice references of a document line: five groups (purchase order,
// contract, agreement, receipt, linked invoices) of six texts each, one row of
// TabellaFeDettaglio per document, line and group that holds any text. Widget-free: the item
// page hands the texts of its editors in and takes them back.
#pragma once

#include <array>
#include <string>
#include <string_view>

class TDataSet;
class TDcVantix;

inline constexpr int GruppiFe = 5;
// The six reference fields, in the order of the page's rows.
inline constexpr std::array<const char*, 6> CampiFe = {
    "FeIdDocumento", "FeData", "FeNumItem", "FeCodiceCommConv", "FeCodiceCUP", "FeCodiceCIG"};
using TRiferimentiFe = std::array<std::string, CampiFe.size()>;
using TGruppiFe = std::array<TRiferimentiFe, GruppiFe>;

// "Tipologia;Numero;Modificatore;date" of the current row of a document header.
std::string IdDocumentoFe(TDataSet& testata);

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
