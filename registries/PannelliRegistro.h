// Small pieces shared by the agents', suppliers' and stock windows built on the base table
// form: building a component table into one of the base's panels, a grid over a further data
// set that follows its cursor, and combo lists filled from text lists.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Support/FormBuilder.h"

class QComboBox;
class QTableView;
class TDataSet;
class TDataSetModel;
class TStringList;

// The form builder's pattern for a panel the base form already laid out (PnlCampi): the
// table's top-level components join the panel's own layout, in table order.
template <class TForm>
void BuildInto(TForm& form, QWidget& root, std::span<const TComponent<TForm>> components) {
    BuildComponents(root, ComponentRows(form, components), TLayout::None);
}
template <class TForm, std::size_t N>
void BuildInto(TForm& form, QWidget& root, const TComponent<TForm> (&components)[N]) {
    BuildInto(form, root, std::span<const TComponent<TForm>>(components, N));
}

// Ties a grid to its model over `table`: whole-row selection, read only; the selection follows
// the table's cursor, and a row chosen by the user moves the cursor there and calls `scelta`.
void CollegaGriglia(QTableView& grid, TDataSetModel& model, TDataSet& table,
                    std::function<void()> scelta);

// Puts the cursor on the grid row `row` (counted from 0 over the rows the cursor visits).
void PosizionaRiga(TDataSet& table, int row);

// Replaces the combo's entries with the list's texts.
void RiempiCombo(QComboBox& combo, const TStringList& voci);
// The code before the first " - " of the combo's text (the whole text when there is none).
std::string CodiceCombo(const QComboBox& combo);
// Selects the entry whose code (text before " - ") is `codice`; none when no entry has it.
void SelezionaCodice(QComboBox& combo, const std::string& codice);

// The unique-value rule of the registries: a delete (kind 2) is always allowed; a modify (1)
// that keeps the current row's value is allowed at once; otherwise a row whose `campo` equals
// `valore` exactly refuses the change, stays current, and "Esiste già un record con campo
// '<etichetta>' valorizzato a '<valore>'" is shown in red in `info`.
bool ValoreUnico(TDataSet& table, const std::string& campo, const std::string& etichetta,
                 const std::string& valore, unsigned char tipo, QWidget* info);

// Gives every label in `labels` the width of the widest, so that editors in rows line up.
void AllineaEtichette(const std::vector<QWidget*>& labels);
