// The customers registry "Elenco Clienti": the window on the customers table with the checks
// of the VAT number and the fiscal code, a name used once, the customer's bank data in
// TabellaFiscaleClienti, the card of the customer's documents of one archive and year with a
// link that opens each, the request of a new document for the customer (handed to the window
// that opened the registry), the files linked to the customer and the customers' custom fields,
// the printed list, and a selection mode for the windows that pick a customer.
//
// Main thread only. The form reads the data modules through the program's `DC` and opens
// documents through the registered archive.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "registries/TabellaBase.h"

class QTextBrowser;
class QTabBar;
class TBitBtn;
class TComboBox;
class TEdit;
class TListView;
class TMemo;
class TMenuItem;
class TPageControl;
class TSimpleDictionary;
class TSpeedButton;
class TTabSheet;
class TvekMemTable;

// The HTML card of the customer's documents among the rows of an index table (exact names).
std::string CreaSchedaCliente(const std::string& denominazione, TDataSet& documenti);
// The link of an index row: type ? number ? modifier ? name ? short date.
std::string LinkDocumento(TDataSet& documenti);

class TFormDatiClienti : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormDatiClienti(QWidget* owner = nullptr);
    ~TFormDatiClienti() override;

    // Shows the form modally; the new-document request the user made, or null. The caller owns
    // it (and the customer wrapper in it).
    TSimpleDictionary* Esegui();
    // Shows the form in selection mode; true when a customer was chosen (the current record of
    // TabellaClienti).
    bool SelezionaCliente();

    bool Modifica(unsigned char tipo) override;
    bool ModificaConsentita(unsigned char tipo) override;
    void MostraRecord() override;
    void ImpostaPulsanti() override;
    void Inizializza() override;
    void AllaVisualizzazione() override;
    void AllaChiusura() override;
    TDataSet* Tabella() override;
    std::string Titolo() override;
    // A customer is found by name everywhere: an import never makes two of one name.
    std::string CampiUnivociImportazione() override { return "Denominazione"; }
    // The customers list through "Clienti.frf"; the print-to-file entries keep the grid.
    void Stampa() override;

    void GridDblClick();
    void EditS_DenominazioneChange();
    void BtnSendMailClick();
    // The VAT-rate registry, modally; then the rate list is filled again keeping the shown
    // rate, and an empty box takes the rate the registry was left on.
    void BtnGestioneIvaClick();
    // Selects the rate entry of `codice`; the empty entry when there is none.
    void SelezionaCodiceIva(const std::string& codice);
    void BtnDestinazioneAutomaticaClick();
    void BtnNascondiSchedaClienteClick();
    void SelezioneDocumentiChange(int scheda);
    void PopAnnoClick(const std::string& anno);
    void SchedaClienteHotSpotClick(const std::string& link);
    void RichiediNuovoDocumento(const std::string& tipologia, const std::string& modello);
    void AggiornaSchedaCliente();
    void CaricaDocumentiCliente(int scheda);
    // The years of the company's indexes of every archive and the current year, ascending.
    std::vector<int> AnniDisponibili() const;
    void ApriDocumentoScheda(const std::string& link);
    void PopCreaCollegamentoClick();
    void PopDuplicaFileClick();
    void BtnEliminaCollegamentoClick();
    void BtnVisualizzaAggiuntiviClick();
    void PopSempreAggiuntiviClick();

    bool ModoSelezione = false;
    // Created at the user's request, never freed here: Esegui hands it over.
    TSimpleDictionary* RichiestaDocumento = nullptr;
    // The index shown by the card.
    std::unique_ptr<TvekMemTable> TabellaDocs;

    TPageControl* Pages;
    TTabSheet* PageDestinatario;
    TTabSheet* PageDestinazione;
    TTabSheet* PageFiscali;
    TTabSheet* PageFatturaElettronica;
    TTabSheet* PageCollegamenti;
    TEdit* EditS_Denominazione;
    TEdit* EditS_PartitaIVA;
    TEdit* EditS_CodiceFiscale;
    TEdit* EditS_Indirizzo;
    TEdit* EditS_Citta;
    TEdit* EditS_Provincia;
    TEdit* EditS_CAP;
    TEdit* EditS_IndirizzoMail;
    TComboBox* EditKS_CodiceIva;
    TComboBox* EditS_Listino;
    TMemo* EditS_Destinazione;
    TEdit* EditS_Abi;
    TEdit* EditS_Cab;
    TEdit* EditS_Conto;
    TEdit* EditS_Banca;
    TEdit* EditS_Filiale;
    TBitBtn* BtnDestinazioneAutomatica;
    TSpeedButton* BtnSendMail;
    TSpeedButton* BtnGestioneIva;
    TSpeedButton* BtnIgnoraControlli;
    TMenuItem* PopupIgnoraPIVA;
    TMenuItem* PopupIgnoraCF;
    TSpeedButton* BtnMastrino;
    TSpeedButton* BtnCampiAggiuntivi;
    TSpeedButton* BtnVisualizzaAggiuntivi;
    TSpeedButton* BtnSempreAggiuntivi;
    TMenuItem* PopSempreAggiuntivi;
    TPanel* PnlDestro;
    TPanel* TitoloHtml;
    TSpeedButton* BtnAnno;
    QMenu* MenuAnno;
    TSpeedButton* BtnNascondiSchedaClienteZ;
    QTabBar* SelezioneDocumenti;
    QTextBrowser* SchedaCliente;
    TSpeedButton* BtnCreaDocumento;
    QMenu* PopupNuovoDocumento;
    TMenuItem* PopupFatturaDaModello;
    TPanel* BarraPulsanteCollegamenti;
    TSpeedButton* BtnAggiungiCollegamento;
    TSpeedButton* BtnEliminaCollegamento;
    TSpeedButton* BtnSceltaIcone;
    // Where the custom-field grid and fill-in panel are docked.
    TPanel* PnlGrigliaAggiuntivi;
    TPanel* PnlCompilaAggiuntivi;

private:
    void CaricaSchedeDocumenti();
    void CaricaMenuModelli();
    void CaricaMenuAnni();
    void RiempiListe();
    bool schedaNascosta_ = false;
    TListView* listaCollegamenti_ = nullptr;
    std::vector<std::string> archivi_;
};

namespace DatiClienti {
TFormDatiClienti* Create(QWidget* owner = nullptr);
}  // namespace DatiClienti

// The customers registry over `owner`; the new-document request, or null.
std::unique_ptr<TSimpleDictionary> ApriRegistroClienti(QWidget* owner);
// The ledger of the registry's current customer, set by the program entry; unset, the ledger
// button stays off.
extern std::function<void(QWidget* owner, const std::string& cliente)> MostraMastrinoClienteFn;
// The customers registry in selection mode; true with the chosen customer current.
bool SelezionaClienteDaRegistro(QWidget* owner);
