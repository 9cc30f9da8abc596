/*
 * Helpers with which a registry window fills itself: a group of labelled editors in PnlCampi, the
 * columns of its grid, and the fixed entries of a combo box.
 */
#include "registries/CampiRegistro.h"

#include "Support/Controlli.h"
#include "Support/FormBuilder.h"

void CostruisciGruppoCampi(TFormTabellaBase& form, std::string_view nomeGruppo,
                           std::string_view titolo, std::span<const TCampoPagina> campi) {
    std::vector<TComponentRow> righe;
    righe.push_back({.name = std::string(nomeGruppo),
                     .make = &CreaControllo<TGroupBox>,
                     .caption = std::string(titolo),
                     .layout = TLayout::Column,
                     .stretch = 1});
    AggiungiCampi(righe, campi);
    BuildComponents(*form.PnlCampi, righe, TLayout::None);
}

void ImpostaColonne(TFormTabellaBase& form, std::vector<TDataSetModel::Column> colonne) {
    form.ColonneGriglia(std::move(colonne));
}

void RiempiCombo(QComboBox* combo, std::initializer_list<const char*> voci) {
    // Emptying the box first lets a repeated call replace the entries instead of doubling them.
    combo->clear();
    for (const char* v : voci) combo->addItem(Q(v));
}
