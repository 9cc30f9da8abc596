// The stock loads: each row records a quantity of an item received from a supplier, and every
// add, modify or delete of a load corrects the stock of the item at once (saved documents take
// stock away through the document's stock posting).
//
// A modified load takes its old quantity off the item it named and adds the new quantity to
// the item it names now; a deleted load takes its quantity off its own item, whatever the item
// editor shows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "registries/TabellaBase.h"

class TFormTabellaCarichi : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormTabellaCarichi(QWidget* owner = nullptr);
    static TFormTabellaCarichi* Create(QWidget* owner = nullptr);

    TDataSet* Tabella() override;
    std::string Titolo() override;
    // The load and the stock it moves are written as one change under the archive's lock; a
    // failure (the archive in use, read-only, the loads changed by another workstation) is
    // shown and leaves both as their files hold them.
    bool Modifica(unsigned char tipo) override;
    void SalvaTabella(TDataSet& tabella) override;
    void AllaVisualizzazione() override;
    std::vector<TCampoObbligatorio> CampiObbligatori() override;

    TComboBox* EditKS_Nome = nullptr;
    TRxCalcEdit* EditS_Quantita = nullptr;
    TEdit* EditS_Riferimento = nullptr;
    TDateEdit* EditS_Data = nullptr;
    TComboBox* EditKS_IdFornitore = nullptr;

    static constexpr const char* kCarichiCambiati =
        "I carichi sono stati modificati da un'altra postazione: la modifica non è stata "
        "salvata. Riprovare.";

private:
    void RegistraCarico(const std::map<std::string, double>& movimenti);
    // While a change is made: the base form's save of the loads waits for the change's own.
    bool differita_ = false;
};

// Adds `quantita` (negative: takes it) to the stock row of the item, appending the row at 0
// when the item has none. The stock table is not saved.
void MuoviScorta(const std::string& nome, double quantita);

// Opens the stock loads window modally over `owner`.
void ApriTabellaCarichi(QWidget* owner);
