// The document list and selection window: the saved documents of one archive (a tab each) and
// one year, narrowed by the filters, ticked by the user and handed to the command that opened
// the window, in one of six modes: rows and documents (copying into a document being composed,
// after the aggregation dialog "Modalità di aggregazione"), multi-print, e-invoices, selection
// and RiBa. The ticked rows stay in TabellaDocumentiFiltrati after the window has closed.
//
// The window works on its own index table (TabellaDocumenti) and reads copied documents from
// their files through scratch tables; the archive's loaded index and the shown document stay
// as they were. Multi-print and the e-invoice commands are the exceptions: they load each ticked
// document (or, reading outcomes, each concerned index) into the archive's tables, so the
// archive's type and index are given back afterwards and the main window then shows its own
// document again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "Support/ModalForm.h"
#include "archive/CopiaDocumenti.h"
#include "archive/ElencoFiltrato.h"

class QButtonGroup;
class QMenu;
class QRadioButton;
class QTabBar;
class TArchivioDocumenti;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TDataSet;
class TDataSetModel;
class TDBGrid;
class TEdit;
class TFormRicercaInTabella;
class TGroupBox;
class TLabel;
class TPanel;
class TSpeedButton;

class TFormSceltaSommaArticoli : public TModalForm {
    Q_OBJECT
public:
    explicit TFormSceltaSommaArticoli(QWidget* owner = nullptr);
    void FormShow();
    // The reference rows go only with mode 0.
    void ModalitaClick();
    void BtnConfermaClick();
    void BtnAnnullaClick();
    void BtnFastHintClick();
    int Indice() const;
    void ImpostaIndice(int indice);

    TGroupBox* Modalita;
    QButtonGroup* Voci;
    TGroupBox* GrpOpzioni;
    TCheckBox* ChkRiferimenti;
    TCheckBox* ChkIgnoraDescrittive;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;
    TBitBtn* BtnFastHint;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the dialog; none when it was cancelled.
std::optional<TSceltaAggregazione> ScegliAggregazione();

// What the multi-print asks of the main window, which owns the report of the documents. Every
// step works on the document the list has just loaded into the current-document tables.
struct TStampaDocumenti {
    // The print styles of a type, "Predefinito" not among them.
    std::function<std::vector<std::string>(const std::string& tipo)> ElencoFormatiStampa;
    // The entry of the type's preferred style in `voci` ("Predefinito" first, then the styles).
    std::function<int(const std::string& tipo, const std::vector<std::string>& voci)>
        IndiceFormatoPredefinito;
    // Loads the template of `stile` for the key's type, fills the print tables, sets the
    // report's title and prepares it; false when it was not prepared. Failures raise.
    std::function<bool(const std::string& stile, const TChiaveDocumento& chiave,
                       const std::string& titolo)>
        PreparaReport;
    // The prepared report on the default printer: all pages, one copy, no dialog.
    std::function<void()> StampaReport;
    // The save dialog of the export `modo` (a word of kModiEsportazione) proposing `nome`, then
    // the export of the prepared report; false when the dialog was cancelled.
    std::function<bool(const std::string& modo, const std::string& nome)> EsportaReport;
};

// The print mode words: "PRINTER" prints, the others export, one per item of the export menu in
// its order ("PDF" the standard PDF).
inline constexpr const char* kModoStampante = "PRINTER";
inline constexpr const char* kModiEsportazione[] = {"PDF", "PDFIMMAGINE", "BMP", "JPG", "CSV",
                                                    "TXT", "RTF",         "HTM", "EMF", "WMF"};

class TFormListaDocumenti : public TModalForm {
    Q_OBJECT
public:
    TFormListaDocumenti(TArchivioDocumenti& archivio, QWidget* owner = nullptr);
    ~TFormListaDocumenti() override;

    // --- the six modes; each shows the window modally and returns after it closed
    // Appends the ticked documents' rows to `righe` (the rows already there stay); true when
    // rows were copied. The keys of the copied documents go to `chiavi` when given.
    bool ImportaRighe(TDataSet& righe, std::vector<TChiaveDocumento>* chiavi);
    // Replaces `testata` with the first ticked document's header (without its date) and
    // `righe` with the ticked documents' rows.
    bool ImportaDocumenti(TDataSet& testata, TDataSet& righe,
                          std::vector<TChiaveDocumento>* chiavi);
    // `stampa`: the main window's report steps (not owned); without them the actions say they
    // are not available.
    bool StampaMultipla(const TStampaDocumenti* stampa);
    bool InviaFattureElettroniche();
    bool SelezionaDocumenti(bool obbligatoria);
    // The selection of the health-expense export: two more columns, clicked per document, say
    // that the citizen opposes ("Opp.") and whether the payment is traced ("Tracciato": empty
    // as the document says, then "SI", then "NO").
    bool SelezionaDocumentiSistemaTS();
    bool GeneraRiba(bool elettronica);
    // The RiBa runs of the ticked rows, after the window closed with OK.
    void GeneraRibaElettronica();
    void GeneraRibaCartacea();

    // --- handlers
    void FormShow();
    void FormClose();
    void CreaSchede();
    void CaricaAnni();
    void EditAnnoChange();
    void TabsChange();
    // The archive code of the current tab ("FT", "PV", ...).
    std::string ArchivioCorrente() const;
    void CaricaElenco(int anno);
    void FiltraDocumenti();
    void AggiornaTotaliSelezione();
    void BtnFiltraPeriodoClick();
    void BtnFiltraClienteClick();
    void BtnFiltraPagatoClick();
    void BtnFiltraElettronicaClick(int voce);
    void BtnRicercaLiberaClick();
    void GrigliaTitleClick(int colonna);
    void GrigliaCellClick(int colonna);
    void GrigliaKeyUp(int tasto);
    void InvertiSelezioneRiga();
    void ImpostaSelezione(bool inverti);
    void BtnSelezionaTuttoClick();
    void BtnInvertiSelezioneClick();
    void AggiornaDettaglioRiga();
    void PopDettaglioDocumentoClick();
    void PopupCommentoInvariatoClick();
    void PopupRiferimentiInCommentoClick();
    void BtnAnnullaClick();
    void BtnFastHintClick();
    // The e-invoice actions on the ticked documents, in list order; once a sending ran, the
    // list is read again as after "Verifica Esiti".
    void BtnInviaFEClick();
    void PopProduciFileClick();
    void PopProduciFileNoCifClick();
    bool InviaSelezionate(const std::string& percorso, bool firma);
    // The archive window's outcome commands: "Verifica Esiti" reads every outcome that arrived
    // and then reads the shown list again; "Dettaglio Esito" shows the current row's outcomes.
    void BtnVerificaFEClick();
    void BtnDettaglioFEClick();
    // Reads the shown year's index again and filters it as before; the ticks and the current
    // row stay on the documents still listed.
    void RicaricaElenco();
    // The actions of the later version.
    void NonDisponibile();

    // --- multi-print
    // "Predefinito" and the print styles of the current tab's archive, its preferred one chosen.
    void CaricaFormatiStampa();
    void BtnStampaClick();
    void PopupPdfStandardClick();
    // Every ticked row in the order shown, printed ("PRINTER") or exported; the window stays
    // open. A document that cannot be loaded or prepared ends the run, a cancelled save dialog
    // skips its document only. The archive's type and loaded index are given back at the end.
    void StampaSelezionati(const std::string& modo);
    // Loads the document into the current-document tables and prepares the report; false when
    // it was not prepared.
    bool PreparaStampaDocumento(const TChiaveDocumento& chiave);
    bool StampaDocumento(const TChiaveDocumento& chiave);
    // False when the document was not prepared; a cancelled dialog still counts as prepared.
    bool EsportaDocumento(const TChiaveDocumento& chiave, const std::string& modo);

    TDataSet& Elenco();
    int Anno() const;

    int ModalitaAggregazione = 0;
    bool RiportaRiferimenti = false;
    bool IgnoraDescrittive = false;
    TFiltroDocumenti Filtro;
    int AnnoElenco = 0;
    int NumSelezionati = 0;
    double ImportoSelezionati = 0;
    int NumElencati = 0;
    double ImportoElencati = 0;
    bool SelezioneObbligatoria = false;
    // "Riporta i riferimenti in commento" closed the window.
    bool RiferimentiInCommento = false;

    TPanel* Panel1;
    TComboBox* EditAnno;
    TSpeedButton* BtnFiltraPeriodo;
    TSpeedButton* BtnFiltraCliente;
    TSpeedButton* BtnFiltraPagato;
    TSpeedButton* BtnRicercaLibera;
    TSpeedButton* BtnFiltraElettronica;
    TBitBtn* BtnRipristinaOrdinamento;
    QTabBar* Tabs;
    TDBGrid* Griglia;
    TDataSetModel* Model;
    TPanel* PnlInfoSel;
    TEdit* EditS_NumSelezionati;
    TEdit* EditS_NumNonSelezionati;
    TEdit* EditS_NumTotale;
    TEdit* EditS_ImportoSelezionati;
    TEdit* EditS_ImportoNonSelezionati;
    TEdit* EditS_ImportoTotale;
    TBitBtn* BtnSelezionaTutto;
    TBitBtn* BtnInvertiSelezione;
    TPanel* PnlAllineaPulsanti;
    TBitBtn* BtnAnnulla;
    TBitBtn* BtnConferma;
    TSpeedButton* BtnConfermaDD;
    TPanel* PnlStampaMultipla;
    TComboBox* EditStile;
    TBitBtn* BtnStampa;
    TSpeedButton* BtnStampaMultiplaDD;
    TPanel* PnlFE;
    TBitBtn* BtnInviaFE;
    TSpeedButton* PopDownFe;
    TBitBtn* BtnDettaglioFE;
    TBitBtn* BtnVerificaFE;
    TPanel* PnlFastHint;
    TBitBtn* BtnFastHint;
    QMenu* PopupDettaglio;
    QMenu* PopupFE;
    QMenu* PopupConferma;
    QMenu* PopupEsportaStampa;
    QMenu* PopupInviaFE;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the panel of the mode, hides the other two, runs the window.
    int Mostra(TPanel* pannello);
    bool Importa(TDataSet* testata, TDataSet& righe, std::vector<TChiaveDocumento>* chiavi);

    TArchivioDocumenti& archivio_;
    const TStampaDocumenti* stampa_ = nullptr;
    QPointer<TFormRicercaInTabella> ricerca_;
    bool seguendo_ = false;
    bool caricando_ = false;
    bool mostrata_ = false;
};

// The openers of the six modes: a new window for `owner`, freed when it closes.
namespace ListaDocumenti {
bool ImportaRighe(QWidget* owner, TArchivioDocumenti& archivio, TDataSet& righe,
                  std::vector<TChiaveDocumento>* chiavi);
bool ImportaDocumenti(QWidget* owner, TArchivioDocumenti& archivio, TDataSet& testata,
                      TDataSet& righe, std::vector<TChiaveDocumento>* chiavi);
bool StampaMultipla(QWidget* owner, TArchivioDocumenti& archivio,
                    const TStampaDocumenti* stampa = nullptr);
bool InviaFattureElettroniche(QWidget* owner, TArchivioDocumenti& archivio);
bool SelezionaDocumenti(QWidget* owner, TArchivioDocumenti& archivio, bool obbligatoria);
bool SelezionaDocumentiSistemaTS(QWidget* owner, TArchivioDocumenti& archivio);
bool GeneraRiba(QWidget* owner, TArchivioDocumenti& archivio, bool elettronica);

// The item page's row import in the shape the wizard asks for: the rows of the chosen documents
// appended to the table it gives, and their keys; none when the user cancelled.
using TImportaRighe = std::function<std::optional<std::vector<TChiaveDocumento>>(TDataSet& righe)>;
TImportaRighe ImportatoreRighe(QWidget* owner, TArchivioDocumenti& archivio);
}  // namespace ListaDocumenti
