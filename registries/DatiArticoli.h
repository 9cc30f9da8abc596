// The items registry: the window on the items table, which holds every item once per price
// list (an item name is unique within its list, "Nome;Listino"). The window shows the items of
// one list, chosen in its tool bar; it fills the VAT data from the VAT registry by code, keeps
// the discount as a percentage or an amount (with the cumulative-discount calculator), clears
// the price data of a descriptive item, shows the stock of the item's name, imports every item
// of another list, copies the current item into another list and exports the shown list with
// its stock through the interface "Giacenze.hdr". In selection mode the document wizard picks
// an item of a given list with it.
//
// The form works on the data modules it is given; the opener and SelezionaArticolo use the
// program's (DC). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "registries/TabellaBase.h"

class QComboBox;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TDC;
class TEdit;
class TLabel;
class TListView;
class TMemo;
class TPageControl;
class TRxCalcEdit;
class TTabSheet;

class TFormDatiArticoli : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormDatiArticoli(TDC& dc, QWidget* owner = nullptr);
    ~TFormDatiArticoli() override;

    // Shows the form modally on the items of `listino` with the list fixed and no editing;
    // true when an item was chosen (the current record of the items table).
    static bool SelezionaArticolo(const std::string& listino);

    TDataSet* Tabella() override;
    std::string Titolo() override { return "Elenco Articoli"; }
    bool Modifica(unsigned char tipo) override;
    bool ModificaConsentita(unsigned char tipo) override;
    void MostraRecord() override;
    void ImpostaPulsanti() override;
    void Inizializza() override;
    void AllaVisualizzazione() override;
    void AllaChiusura() override;
    void RipristinaTabella() override;
    void Stampa() override;

    // The list shown: the current row of the price lists.
    std::string ListinoCorrente();

    void GridDblClick();
    void GridTitleClick(int colonna);
    void EditS_ListinoChange();
    void EditS_CodiceIvaChange();
    void EditIvaPresetsChange();
    void EditB_DescrittivoClick();
    void BtnGestioneIvaClick();
    void PopScontoPercentualeClick();
    void PopScontoImportoClick();
    void PopCalcoloScontoClick();
    void PopImportaAltroListinoClick(const std::string& sorgente);
    void PopEsportaInAltroListinoClick(const std::string& destinazione);
    void PopEsportazioneGiacenzeClick();
    void BtnCampiAggiuntiviClick();
    void BtnVisualizzaAggiuntiviClick();
    void PopSempreAggiuntiviClick();
    // The custom fields shown or hidden with the containers that hold them.
    void MostraAggiuntivi(bool mostra);
    void CaricaStatoAggiuntivi();
    void PagesChange();
    void PopCreaCollegamentoClick();
    void PopDuplicaFileClick();
    void BtnEliminaCollegamentoClick();
    // The list styles of the links: 0 list, 1 large icons, 2 small icons, 3 details.

    void ImportaDaListino(const std::string& sorgente, const std::string& destinazione,
                          bool sovrascrivi);
    void CopiaArticoloInListino(const std::string& destinazione, bool sovrascrivi);
    void AggiornaDescrittivo();
    void AbilitaCampiPrezzo(bool abilita);
    void ImpostaFormatoSconto();
    void MostraGiacenza();
    void RiempiListini();
    void RiempiListeIva();
    void RiempiMenuListini();

    bool ModoSelezione = false;
    std::string ListinoSelezione;

    TPageControl* Pages;
    TTabSheet* PageArticolo;
    TTabSheet* PageCollegamenti;
    TTabSheet* PageMagazzino;
    TEdit* EditS_Nome;
    TMemo* EditS_Descrizione;
    TCheckBox* EditB_Descrittivo;
    TComboBox* EditS_Misura;
    TRxCalcEdit* EditS_Prezzo;
    TRxCalcEdit* EditS_Sconto;
    TBitBtn* BtnTipoSconto;
    TComboBox* EditIvaPresets;
    TBitBtn* BtnGestioneIva;
    TComboBox* EditS_CodiceIva;
    TRxCalcEdit* EditS_IVA;
    TEdit* EditS_DicituraIva;
    TCheckBox* EditB_Ivato;
    TCheckBox* EditB_NoContributi;
    TCheckBox* EditB_NoRitenuta;
    TCheckBox* EditB_NoRitenutaEnasarco;
    TComboBox* EditKS_Natura;
    TComboBox* EditKS_EsigibilitaIva;
    TComboBox* EditKS_TipoSpesa;
    TComboBox* EditS_FlagTipoSpesa;
    TEdit* EditS_Giacenza;
    TComboBox* EditS_Listino;
    TSpeedButton* BtnCampiAggiuntivi;
    TSpeedButton* BtnVisualizzaAggiuntivi;
    TSpeedButton* BtnSempreAggiuntivi;
    TMenuItem* PopSempreAggiuntivi;
    QWidget* PnlAggiuntivi;
    QWidget* PnlGrigliaAggiuntivi;
    QWidget* PnlCompilaAggiuntivi;
    TPanel* BarraPulsanteCollegamenti;
    TSpeedButton* BtnAggiungiCollegamento;
    TSpeedButton* BtnEliminaCollegamento;
    TSpeedButton* BtnSceltaIcone;
    TMenuItem* PopCreaCollegamento;
    TMenuItem* PopDuplicaFile;
    TMenuItem* PopVisLista;
    TMenuItem* PopVisIcone;
    TMenuItem* PopVisIconePiccole;
    TMenuItem* PopVisDettagli;
    TMenuItem* PopScontoPercentuale;
    TMenuItem* PopScontoImporto;
    TMenuItem* PopCalcoloSconto;
    TMenuItem* PopImportaAltroListino;
    TMenuItem* PopEsportazioneGiacenze;
    TMenuItem* PopEsportaInAltroListino;
    TRxPopupMenu* MenuSconto;
    TRxPopupMenu* PopContestualeGriglia;

private:
    TDC& dc_;
};

namespace DatiArticoli {
TFormDatiArticoli* Create(QWidget* owner = nullptr);
}

// The opener: the window shown modally over `owner` and freed; the modal result (mrCancel when
// it could not be created).
int MostraArticoli(QWidget* owner);
