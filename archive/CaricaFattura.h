// The window "Archivio Fatture": the stored documents of one archive (a tab each) and one
// year, filtered by period, customer, payment and e-invoice state and sorted by a column title.
// From it the user loads a document into the main window, deletes one, records its payment,
// opens its detail page, prints or exports the list, rebuilds the index and renumbers.
//
// Rules:
// - The window works on the archive service's loaded index and on the data module's list
//   table TabellaFattureFiltrate; recording a payment rewrites the document file through
//   scratch tables, so the shown document's tables change only when the user loads one.
// - The year list holds every year that has an index file in any archive, and the current one.
// - The health-expense commands are shown, disabled, until they are available; the e-invoice
//   commands act on the selected document when it is an electronic invoice.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "Support/ModalForm.h"
#include "archive/ElencoFiltrato.h"
#include "documents/ChiaveDocumento.h"

class QMenu;
class QTabBar;
class TArchivioDocumenti;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TDataSetModel;
class TDateEdit;
class TDBGrid;
class TFormRicercaInTabella;
class TLabel;
class TMenuItem;
class TPanel;
class TSpeedButton;

class TFormCaricaFattura : public TModalForm {
    Q_OBJECT
public:
    TFormCaricaFattura(TArchivioDocumenti& archivio, QWidget* owner = nullptr);
    ~TFormCaricaFattura() override;

    void FormShow();
    void FormClose();
    void CaricaTabs();
    void CaricaAnni();
    void TabsChange();
    void CaricaTabCorrente();
    void EditAnnoChange();
    bool AggiornaElenco(bool conCronologia);
    void UpdateEditBox();

    void BtnFiltraPeriodoClick();
    // "Ordinamento Standard": the column sort dropped, then the period button's work; the list
    // comes back in the index's number order.
    void BtnRipristinaOrdinamentoClick();
    void BtnFiltraClienteClick();
    void BtnFiltraPagatoClick();
    void FiltroElettronicaClick(int voce);
    void BtnRicercaLiberaClick();
    void GridTitleClick(int colonna);
    void BtnCaricaClick();
    void BtnEliminaClick();
    void BtnApplicaClick();
    void ApplicaStatoPagamento();
    void BtnAnnullaClick();
    void PopDettaglioDocumentoClick();
    // The health-expense items: on only for a row with a protocol.
    void PopupDettaglioPopup();
    void PopVerificaEsitoClick();
    void PopRicevutaPDFClick();
    void PopDettaglioCSVClick();
    std::string ProtocolloSelezionato();
    void BtnRicostruisciArchivioClick();
    void BtnRinumerazioneClick();
    void PopEsportaCSVClick();
    void PopEsportaXLSClick();
    void PopEsportaHTMLClick();
    void PopInviaStampanteClick();
    void StampaSuFile(const char* tipo);
    void StampaElenco();
    std::string TitoloStampa() const;
    void BtnFastHintClick();
    void BtnEspandiHelperClick();
    // Electronic invoices of the selected document; the shown index is read again afterwards.
    void BtnInviaFEClick();
    void PopProduciFileClick();
    void PopProduciFileNoCifClick();
    void InviaFattura(const std::string& percorso, bool firma);
    void BtnVerificaFEClick();
    void BtnDettaglioFEClick();
    void PopModificaEsitoFEClick();
    // The commands that come with a later version say so.
    void NonDisponibile();

    // The year shown (0 before the first show).
    int Anno() const;
    TDataSet& Elenco();

    TFiltroDocumenti Filtro;
    std::string CampoOrdinamento;

    QTabBar* Tabs;
    TPanel* PnlFiltri;
    TComboBox* EditAnno;
    TSpeedButton* BtnFiltraPeriodo;
    TSpeedButton* BtnFiltraCliente;
    TSpeedButton* BtnFiltraPagato;
    TSpeedButton* BtnFiltraElettronica;
    TSpeedButton* BtnRicercaLibera;
    TBitBtn* BtnRipristinaOrdinamento;
    TSpeedButton* BtnStampa;
    TSpeedButton* BtnEsportaTabella;
    TSpeedButton* BtnRicostruisciArchivio;
    TSpeedButton* BtnRinumerazione;
    TDBGrid* Grid;
    TDataSetModel* Model;
    TCheckBox* CbPagato;
    TDateEdit* EditDataPagamento;
    TBitBtn* BtnApplica;
    TBitBtn* BtnInviaFE;
    TBitBtn* BtnVerificaFE;
    TBitBtn* BtnDettaglioFE;
    TLabel* LabelInfo;
    TBitBtn* BtnEspandiHelper;
    TBitBtn* BtnFastHint;
    TBitBtn* BtnCarica;
    TBitBtn* BtnElimina;
    TBitBtn* BtnAnnulla;
    QMenu* PopupDettaglio;
    QMenu* PopupStampa;
    QMenu* PopupEsportaTabella;
    QMenu* PopupFE;
    QMenu* PopupInviaFE;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    std::optional<TChiaveDocumento> ChiaveSelezionata();
    void RicaricaElencoFe(const std::optional<TChiaveDocumento>& chiave);

    TArchivioDocumenti& archivio_;
    QPointer<TFormRicercaInTabella> ricerca_;
    bool seguendo_ = false;
    bool caricando_ = false;
};

// The window in use, made by the first MostraArchivioDocumenti and kept for later shows (it
// keeps the year and the tab).
extern QPointer<TFormCaricaFattura> FormCaricaFattura;

// Shows the archive window modally for `owner`; loading a document goes through the archive's
// VisualizzaDocumento callback.
void MostraArchivioDocumenti(QWidget* owner, TArchivioDocumenti& archivio);
