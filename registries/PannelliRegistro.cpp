/*
 * Shared helpers for registry forms: they keep a grid and its table on the same row, fill and read
 * combos whose entries start with a code, align labels and check for duplicate values. The combo
 * helpers agree on one convention, the code being the text before DefaultKeySeparator, so list
 * entries must be built with that separator.
 */
#include "registries/PannelliRegistro.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

#include "Support/Binding.h"
#include "Support/DataSetModel.h"
#include "Support/EtichetteStato.h"
#include "Support/StringHelpers.h"
#include "platform/base/Codec.h"
#include "platform/base/StringList.h"
#include "platform/db/DataSet.h"

// Links grid and table both ways: a cursor move selects the row, and a newly selected row moves
// the cursor and then calls `scelta`. The grid, model and table are captured by reference and must
// outlive the connections.
void CollegaGriglia(QTableView& grid, TDataSetModel& model, TDataSet& table,
                    std::function<void()> scelta) {
    grid.setModel(&model);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One flag per grid: the cursor moving the selection must not move the cursor again.
    auto following = std::make_shared<bool>(false);
    // A negative row means there is no current record, and the selection is left alone.
    QObject::connect(&model, &TDataSetModel::currentRowChanged, &grid,
                     [&grid, &model, following](int row) {
                         if (*following || row < 0) return;
                         *following = true;
                         grid.selectionModel()->setCurrentIndex(
                             model.index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                         *following = false;
                     });
    // The selection model exists only after setModel above; giving the grid another model later
    // would replace it and lose this link.
    QObject::connect(
        grid.selectionModel(), &QItemSelectionModel::currentRowChanged, &grid,
        [&table, &model, following, scelta = std::move(scelta)](const QModelIndex& current) {
            // Selection changes caused by the cursor, or by the model while its rows are changing,
            // stop here, so `scelta` is not called for them.
            if (*following || model.ChangingRows() || !current.isValid() || !table.Active()) return;
            *following = true;
            PosizionaRiga(table, current.row());
            *following = false;
            if (scelta) scelta();
        });
}

// `row` counts from 0 in the grid's order: row 3 is the first record plus three moves.
void PosizionaRiga(TDataSet& table, int row) {
    // A record number counts every row of the table, also those a master link or a filter
    // hides, so a row of the grid is reached by walking the rows the cursor visits.
    table.First();
    if (row > 0) table.MoveBy(row);
}

// Signals are blocked so that refilling does not look like a choice by the user. Qt selects the
// first item added to an empty combo, hence the final reset to no selection.
void RiempiCombo(QComboBox& combo, const TStringList& voci) {
    const QSignalBlocker quiet(combo);
    combo.clear();
    for (int i = 0; i < voci.Count(); ++i) combo.addItem(Q(voci[i]));
    combo.setCurrentIndex(-1);
}

std::string CodiceCombo(const QComboBox& combo) {
    return TextBeforeOrAll(S(combo.currentText()), DefaultKeySeparator);
}

// Codes are compared as text, so "7" does not match "07". The first match wins, and an unknown
// code clears the selection.
void SelezionaCodice(QComboBox& combo, const std::string& codice) {
    for (int i = 0; i < combo.count(); ++i) {
        if (TextBeforeOrAll(S(combo.itemText(i)), DefaultKeySeparator) == codice) {
            combo.setCurrentIndex(i);
            return;
        }
    }
    combo.setCurrentIndex(-1);
}

// Widths of 40 and 72 both become at least 72. The pointers are used unchecked, so every label
// must exist.
void AllineaEtichette(const std::vector<QWidget*>& labels) {
    int width = 0;
    for (QWidget* l : labels) width = std::max(width, l->sizeHint().width());
    for (QWidget* l : labels) l->setMinimumWidth(width);
}

// Returns true if the value may be used. Kind 2 skips the check, and kind 1 accepts the value the
// current record already has. That comparison must come before Locate, which moves the cursor when
// it finds a match.
bool ValoreUnico(TDataSet& table, const std::string& campo, const std::string& etichetta,
                 const std::string& valore, unsigned char tipo, QWidget* info) {
    if (tipo == 2) return true;
    if (tipo == 1 && !table.IsEmpty() && table.FieldByName(campo)->AsString() == valore)
        return true;
    if (!table.Locate(campo, Variant(valore), 0)) return true;
    SetErrorLabel(
        info, "Esiste già un record con campo '" + etichetta + "' valorizzato a '" + valore + "'");
    return false;
}

void PreparaRigheContatti(QWidget& form, QLineEdit& provincia, QLineEdit& cap) {
    AllineaEtichette(
        {form.findChild<QWidget*>("LblDenominazione"), form.findChild<QWidget*>("LblPartitaIVA"),
         form.findChild<QWidget*>("LblIndirizzo"), form.findChild<QWidget*>("LblTelefono"),
         form.findChild<QWidget*>("LblIndirizzoMail")});
    provincia.setMaximumWidth(60);
    cap.setMaximumWidth(70);
    QObject::connect(&provincia, &QLineEdit::textEdited, &provincia,
                     [&provincia](const QString& text) {
                         // setText sends the cursor to the end, so its position is put back for
                         // typing in the middle. textEdited fires only for user edits, so this
                         // does not call itself again.
                         const int at = provincia.cursorPosition();
                         provincia.setText(text.toUpper());
                         provincia.setCursorPosition(at);
                     });
}
