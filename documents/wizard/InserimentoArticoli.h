// The third page of the new-document wizard: the item lines of the document, one line at a
// time over TabellaArticoliInFattura (the panel shows the current line, the grid lists them
// all). Items come from the chosen price list of the registry, VAT data from the VAT table,
// and each line keeps its electronic-invoice references. "Fatto" confirms the line being
// edited and saves the document through the saving of the documents.
#pragma once

#include <string>

#include "documents/wizard/PaginaWizard.h"

class QAction;
class QSplitter;
class QTableView;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TDataSetModel;
class TEdit;
class TMemo;
class TPanel;
class TRxCalcEdit;

class TFormInserimentoArticoli : public TPaginaWizard {
    Q_OBJECT
public:
    explicit TFormInserimentoArticoli(TContestoWizard& contesto, QWidget* owner = nullptr);

    std::string_view NomeClasse() const override { return "TFormInserimentoArticoli"; }

    void FormShow() override;
    // The item's name: the price list above it is chosen less often.
    QWidget* PrimoCampo() override;
    // "Campi aggiuntivi" shows the lines' custom fields (their grid and the current line's
    // editors) while it is down; "Mostra sempre campi aggiuntivi" shows them at every page.
    void BtnCampiAggiuntiviClick();
    void PopSempreAggiuntiviClick();
    void MostraCampiAggiuntivi(bool mostra);
    void AvantiClick();
    void BtnIndietroClick();
    void FattoClick();
    void PopupChiudiNormaleClick();
    void PopupChiudiScontoClick();
    void PopupChiudiModelloClick();
    void EditS_ListinoChange();
    void BtnImportaClick();
    void BtnSearchArticoloClick();
    void BtnEliminaClick();
    void BtnSpostaUpClick();
    void BtnSpostaDownClick();
    void EditS_CodiceIvaChange();
    void EditB_DescrittivoClick();
    void ImportoChange();
    void EditS_NomeExit();
    void PopScontoPercentualeClick();
    void PopScontoImportoClick();
    void PopCalcoloScontoClick();

    void MostraRiga();
    // Checks and stores the current line; false with the reason in LabelInfo.
    bool ConfermaRiga();
    bool ControllaRiga();
    void NuovaRiga();
    void CaricaArticolo();
    void ImpostaCodiceIva();
    void AggiornaDescrittivo();
    bool ConcludiInserimento();
    bool SalvaDocumentoInserito();
    // Every non-empty line gets the percentage as its discount, replacing its own; empty lines
    // go.
    void ApplicaScontoGlobale(double sconto);
    void PrezzoAgente();
    void ScontoCliente();
    bool RigaVuota() const;
    bool ScontoPercentuale() const;

    TComboBox* EditS_Nome = nullptr;
    TMemo* EditS_Descrizione = nullptr;
    TCheckBox* EditB_Descrittivo = nullptr;
    TRxCalcEdit* EditS_Quantita = nullptr;
    TComboBox* EditS_Misura = nullptr;
    TRxCalcEdit* EditS_Prezzo = nullptr;
    TRxCalcEdit* EditS_Sconto = nullptr;
    TRxCalcEdit* EditS_IVA = nullptr;
    TCheckBox* EditB_Ivato = nullptr;
    TComboBox* EditS_CodiceIva = nullptr;
    TEdit* EditS_DicituraIva = nullptr;
    TCheckBox* EditB_NoContributi = nullptr;
    TCheckBox* EditB_NoRitenuta = nullptr;
    TCheckBox* EditB_NoRitenutaEnasarco = nullptr;
    TCheckBox* EditB_ScaricaMagazzino = nullptr;
    TComboBox* EditKS_Natura = nullptr;
    TComboBox* EditKS_EsigibilitaIva = nullptr;
    TComboBox* EditS_Listino = nullptr;
    TRxCalcEdit* EditImporto = nullptr;
    TBitBtn* BtnTipoSconto = nullptr;
    TCheckBox* CheckArchivia = nullptr;
    TCheckBox* CbFatturaProtetta = nullptr;
    QTableView* GrigliaDB = nullptr;
    TBitBtn* BtnSpostaUp = nullptr;
    TBitBtn* BtnSpostaDown = nullptr;
    TBitBtn* BtnElimina = nullptr;
    TBitBtn* BtnIndietro = nullptr;
    TBitBtn* BtnAvanti = nullptr;
    TBitBtn* BtnFatto = nullptr;
    TBitBtn* BtnFattoAlternativo = nullptr;
    TBitBtn* BtnImporta = nullptr;
    TBitBtn* BtnSearchArticolo = nullptr;
    QAction* PopupChiudiNormale = nullptr;
    QAction* PopupChiudiSconto = nullptr;
    QAction* PopupChiudiModello = nullptr;
    QSplitter* SplitterRighe = nullptr;
    // The percentage the total-discount dialog confirmed.
    double ScontoInSospeso = 0;
    TLabel* TtlArticoliInseriti = nullptr;
    TSpeedButton* BtnCampiAggiuntivi = nullptr;
    QAction* PopSempreAggiuntivi = nullptr;
    TPanel* PnlCampiAggiuntivi = nullptr;
    // Docked in PnlCampiAggiuntivi when first shown; none without registry services.
    QPointer<QWidget> GrigliaCampiAggiuntivi;
    QPointer<QWidget> CampiAggiuntivi;

private:
    void RiempiNomi();
    void AggiornaTitolo();
    void ScriviRiferimentiFe();
    void LeggiRiferimentiFe();
    void CollegaDocumentiImportati();

    TDataSetModel* modello_ = nullptr;
    std::string ultimoCaricato_;
    bool percentuale_ = true;
    bool scaricaPredefinito_ = false;
    int righe_ = 0;
};

namespace InserimentoArticoli {
// A new item page; a failure goes to the error report entry and gives nullptr.
TFormInserimentoArticoli* Create(TContestoWizard& contesto);
}  // namespace InserimentoArticoli
