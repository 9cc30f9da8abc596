// What the small registry windows share: their bound editors stand in one group box of
// PnlCampi, one labelled row each, declared in a table like the wizard pages' fields; the grid
// columns named with their titles; the control lookup by design name.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QComboBox>
#include <QStringList>

#include "Support/DataSetModel.h"
#include "documents/wizard/PaginaWizard.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "registries/TabellaBase.h"

// Builds the group `nomeGruppo` captioned `titolo` in PnlCampi with one row per field.
void CostruisciGruppoCampi(TFormTabellaBase& form, std::string_view nomeGruppo,
                           std::string_view titolo, std::span<const TCampoPagina> campi);

// The grid shows these fields with these titles (an empty title: the field's design caption,
// else TFormTabellaBase::TitoloColonna of its name).
void ImpostaColonne(TFormTabellaBase& form, std::vector<TDataSetModel::Column> colonne);

// The control the form built with that design name; a missing one is a fault of the table.
template <class T>
T* Controllo(QObject& form, const char* nome) {
    T* c = TrovaControllo<T>(form, nome);
    if (c == nullptr) throw Exception(std::string("Controllo mancante: ") + nome);
    return c;
}

// Fills a combo box with fixed entries (CP1252 texts).
void RiempiCombo(QComboBox* combo, std::initializer_list<const char*> voci);
