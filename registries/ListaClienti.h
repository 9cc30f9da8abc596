// The customer multi-selection "Lista Clienti": the customers in a list with a tick each,
// narrowed to one customer group when asked, with counts, select all and invert; it returns the
// ticked customers as wrappers of their whole records, and whether all of them are to take the
// same payment terms. The document replication uses it.
//
// Main thread only; the shown rows live in the data module's TabellaClientiFiltrati.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Support/ModalForm.h"

class QTableView;
class TCheckBox;
class TBitBtn;
class TDataSetModel;
class TDwCliente;
class TEdit;
class TFormPlacement;
class TFormRicercaInTabella;
class TPanel;
class TSpeedButton;

class TFormListaClienti : public TModalForm {
    Q_OBJECT
public:
    explicit TFormListaClienti(QWidget* owner = nullptr);
    ~TFormListaClienti() override;

    // Shown modally; the ticked customers, first to last (empty when cancelled, in which case
    // `stessaModalita` keeps what the caller set).
    std::vector<std::unique_ptr<TDwCliente>> SelezionaClienti(bool& stessaModalita);

    void FormShow();
    void FiltraClienti();
    void AggiornaContatori();
    // A click on a cell of the tick column flips the row's tick.
    void GrigliaCellClick(int colonna);
    void GrigliaTitleClick(int colonna);
    void BtnFiltraGruppoClick();
    void BtnRicercaLiberaClick();
    void BtnRipristinaOrdinamentoClick();
    void BtnSelezionaTuttoClick();
    void BtnInvertiSelezioneClick();
    void BtnConfermaClick();
    void BtnAnnullaClick();

    std::string FiltroGruppo;
    int Selezionati = 0;
    int Mostrati = 0;

    TPanel* PnlTop;
    TSpeedButton* BtnFiltraGruppo;
    TSpeedButton* BtnRicercaLibera;
    TSpeedButton* BtnRipristinaOrdinamento;
    QTableView* Griglia;
    TDataSetModel* Model;
    TPanel* PnlRiepilogo;
    TEdit* EditS_NumSelezionati;
    TEdit* EditS_NumNonSelezionati;
    TEdit* EditS_NumTotale;
    TEdit* EditS_TotaleNonFiltrato;
    TBitBtn* BtnSelezionaTutto;
    TBitBtn* BtnInvertiSelezione;
    TPanel* PnlPulsanti;
    TCheckBox* EditB_ApplicaStessaModalitaPagamento;
    TBitBtn* BtnConfermaDD;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;
    TFormPlacement* FormPlacement;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool InGruppo(const std::string& denominazione);
    void ImpostaSelezione(int modo);
    TFormRicercaInTabella* ricerca_ = nullptr;
};

namespace ListaClienti {
TFormListaClienti* Create(QWidget* owner = nullptr);
}  // namespace ListaClienti

// The multi-selection over `owner`: the ticked customers and the same-payment flag.
std::vector<std::unique_ptr<TDwCliente>> SelezionaClientiMultipli(QWidget* owner,
                                                                  bool& stessaModalita);
