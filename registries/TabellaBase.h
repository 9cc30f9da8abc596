// The common window of every registry table: a grid over one of the data modules' tables, a
// panel of bound editors under it (the derived form's "EditS_..." controls in PnlCampi), the
// buttons "Aggiungi", "Modifica" and "Elimina", a tool bar with search, print, CSV import and
// export, and an info line. The base owns the editing cycle: required-field check, copying the
// editors into the record, posting, deleting with confirmation and saving the table file after
// every change. Derived forms change behaviour only through the virtual operations.
//
// C++ calls no override from a base constructor, so a derived form builds its editors in its
// own constructor and then calls Costruisci(), which runs the construction steps that need its
// overrides (Tabella, CampiObbligatori, Inizializza).
//
// The customers and items registries hook two features in with a call each from their
// constructors (after Costruisci) or their AllaVisualizzazione:
//   AgganciaCampiAggiuntivi(grigliaIn, pannelloIn)  the user's custom fields: a read-only grid
//       and a generated fill-in panel docked into two containers of the form; MostraRecord fills
//       the panel and add/modify write it back with the form's own editors;
//       DefinisciCampiAggiuntivi() runs the data module's definition dialogue for the table and
//       rebuilds both; MostraCampiAggiuntivi(bool) shows or hides them.
//   AgganciaCollegamenti(lista, "Clienti", "Denominazione")  the files linked to the current
//       record, in the shared "Links/Clienti/<name>/" folder, listed in `lista` whenever it is
//       shown; CreaCollegamento, CopiaFileCollegato, EliminaCollegamento and ApriCollegamento act
//       on that folder and refresh the list.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Support/DataSetModel.h"
#include "Support/ModalForm.h"
#include "platform/base/StringList.h"
#include "platform/db/DataSet.h"

class QTableView;
class TBitBtn;
class TDBGrid;
class TFormCampiAggiuntivi;
class TFormCompilaCampiAggiuntivi;
class TFormPlacement;
class TListView;
class TStringList;
class TDataSetModel;
class TFormRicercaInTabella;
class TLabel;
class TPanel;
class TRxPopupMenu;
class TMenuItem;
class TSpeedButton;

// One required editor: the label named in the message (also the editor's component name when
// it is coloured) and the editor whose text must not be empty.
struct TCampoObbligatorio {
    std::string testo;
    QWidget* editor = nullptr;
};

class TFormTabellaBase : public TModalForm {
    Q_OBJECT
public:
    // The background of a required editor (pale blue).
    static constexpr unsigned kColoreObbligatorio = 0xFEECE2;

    explicit TFormTabellaBase(QWidget* owner = nullptr);
    ~TFormTabellaBase() override;

    // Edit kinds: 0 add, 1 modify, 2 delete.
    virtual bool Modifica(unsigned char tipo);
    virtual bool ApplicaModifica(TDataSet& tabella, unsigned char tipo, bool conferma);
    virtual bool EliminaRiga(TDataSet& tabella, bool conferma);
    virtual bool CancellaRecord(TDataSet& tabella);
    virtual bool ModificaConsentita(unsigned char tipo);
    virtual void MostraRecord();
    virtual void ImpostaPulsanti();
    virtual void Inizializza();
    virtual void AllaVisualizzazione();
    virtual void DopoVisualizzazione();
    virtual void AllaChiusura();
    virtual void Salva();
    virtual void SalvaTabella(TDataSet& tabella);
    // Prints the grid with Titolo() as its title on the printer, after the print dialog.
    virtual void Stampa();
    virtual void RipristinaTabella();
    virtual std::vector<TCampoObbligatorio> CampiObbligatori();
    // The fields (";"-separated) no two rows of a CSV import may share; none by default.
    virtual std::string CampiUnivociImportazione();
    virtual TDataSet* Tabella() = 0;
    virtual std::string Titolo() = 0;

    // The grid shows these columns; a column without a title that the field's design does not
    // caption either takes TitoloColonna of its field, so that no header shows a field's name.
    void ColonneGriglia(std::vector<TDataSetModel::Column> colonne);
    // A field's name as an Italian column title: its words apart, accents where Italian has
    // them ("TelefonoAlternativo" "Telefono alternativo", "Citta" "Città", "IdFornitore"
    // "Cod. fornitore", "PartitaIVA" "Partita IVA").
    static std::string TitoloColonna(std::string_view campo);

    // The table's component name less everything up to and including its first "Tabella"
    // ("Clienti" for TabellaClienti): the name of its file and of its CSV interface.
    std::string NomeTabella() const;
    // The shared data folder's "Interfacce" folder + NomeTabella() + ".hdr".
    std::string FileInterfaccia() const;
    // "Il campo '<testo>' è obbligatorio" for the first required editor left empty; "" if none.
    std::string VerificaCampiObbligatori();
    void ImportaCSV(int accoda);

    void FormShow();
    void FormClose();
    void BtnAggiungiClick();
    void BtnAggiornaClick();
    void BtnEliminaClick();
    void GridCellClick();
    void BtnRicercaLiberaClick();
    void BtnRicercaCampoClick(QObject* sender);
    void PopupImportaDaZeroClick();
    void PopupAggiungiInCodaClick();
    // Opens the interface definition of the table; true when it was confirmed.
    bool PopDefinisciInterfacciaCSVClick();
    void PopEsportaCSVClick();
    void PopEsportaXLSClick();
    void PopEsportaHTMLClick();
    void PopInviaStampanteClick();
    void PopStampaTXTClick();
    void PopStampaRTFClick();
    void PopStampaCSVClick();
    void PopStampaHTMLClick();
    // The Delete key deletes the current row; every key then shows the current record.
    void GridKeyUp(int key);
    void Edit_Enter(QWidget* control);
    void Edit_Exit(QWidget* control);
    void BtnEspandiHelperClick();
    void BtnFastHintClick();

    // --- Custom fields (see the top of this file). The base fields are the table's own fields
    // but the "CstZv_" ones, with the data module's list for the table (customers: the document
    // header's fields, items: the document rows'), unless given. Either container may be null
    // to leave that window out.
    void AgganciaCampiAggiuntivi(QWidget* grigliaIn, QWidget* pannelloIn);
    void AgganciaCampiAggiuntivi(QWidget* grigliaIn, QWidget* pannelloIn,
                                 const TStringList& campiStandard);
    void MostraCampiAggiuntivi(bool mostra);
    // The data module's definition dialogue for the customers or items table; the docked
    // windows and the grid's columns then follow the table's new fields.
    void DefinisciCampiAggiuntivi();
    TFormCampiAggiuntivi* GrigliaCampiAggiuntivi = nullptr;
    TFormCompilaCampiAggiuntivi* PannelloCampiAggiuntivi = nullptr;

    // --- Linked files (see the top of this file).
    void AgganciaCollegamenti(TListView* lista, const std::string& sottocartella,
                              const std::string& campoNome);
    // The current record's folder, made when missing, with a final "/"; "" when the table is
    // empty or the name cannot name a folder inside the links folder.
    virtual std::string CartellaCollegamenti();
    // Lists the folder's files in the list when it is shown and the table is not empty.
    void AggiornaCollegamenti();
    // A desktop link to the file in the folder; then the list is refreshed.
    bool CreaCollegamento(const std::string& file);
    // A copy of the file in the folder under its own name; a file of that name already there is
    // kept and the copy fails with "MsgErr.CantCopyFile".
    bool CopiaFileCollegato(const std::string& file);
    // Asks first ("MsgQst.DeleteShortcut" for a link, else "MsgQst.DeleteFile").
    bool EliminaCollegamento(const std::string& nome);
    void ApriCollegamento(const std::string& nome);
    // The links page's "Visualizza" drop-down on `pulsante`, "PopupVisualizzaCollegamenti":
    // list, large icons, small icons and details (VisualizzaCollegamenti 0 to 3); its four items
    // in that order.
    std::array<TMenuItem*, 4> AgganciaVisualizzaCollegamenti(TSpeedButton* pulsante);
    void VisualizzaCollegamenti(int stile);
    // Files dropped on the form (or given): asks "MsgQst.CreateShortcut"; Yes links each file,
    // No copies each, Cancel does nothing.
    void RiceviFileTrascinati(const std::vector<std::string>& file);
    TListView* ElencoCollegamenti = nullptr;

    TPanel* PnlFastHint;
    TPanel* PnlAllineaFastHint;
    TSpeedButton* BtnFastHint;
    TPanel* PnlLavoro;
    TPanel* BarraPulsanti;
    TSpeedButton* BtnRicercaLibera;
    TSpeedButton* BtnStampa;
    TSpeedButton* BtnImportaTabella;
    TSpeedButton* BtnEsportaTabella;
    TDBGrid* Grid;
    TPanel* PnlCampi;
    TPanel* PnlPulsanti;
    TPanel* PnlHelper;
    TPanel* PnlInfo;
    TLabel* LabelInfo;
    TPanel* BtnEspandiHelper;
    TBitBtn* BtnElimina;
    TBitBtn* BtnAggiorna;
    TBitBtn* BtnAggiungi;
    TRxPopupMenu* PopupImportaTabella;
    TRxPopupMenu* PopupEsportaTabella;
    TMenuItem* PopupImportaDaZero;
    TMenuItem* PopupAggiungiInCoda;
    TMenuItem* PopDefinisciInterfacciaCSV;
    TMenuItem* PopEsportaCSV;
    TMenuItem* PopEsportaXLS;
    TMenuItem* PopEsportaHTML;
    TRxPopupMenu* PopupStampa;
    TMenuItem* PopInviaStampante;
    TMenuItem* PopStampaTXT;
    TMenuItem* PopStampaRTF;
    TMenuItem* PopStampaCSV;
    TMenuItem* PopStampaHTML;
    TFormPlacement* FormPlacement;
    TDataSetModel* Model;
    TDataSource GridSource;
    // The search dialog of this form's grid, made at the first search.
    TFormRicercaInTabella* FormRicerca = nullptr;

protected:
    // The construction steps that need the derived form's overrides; call once, last.
    void Costruisci();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Return confirms nothing here: the dialog would otherwise press its first button,
    // "Elimina".
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void StampaSuFile(const char* tipo);
    const TStringList& CampiStandard();
    std::unique_ptr<TStringList> campiStandard_;
    TStringList campiCorrenti_;
    QWidget* grigliaIn_ = nullptr;
    QWidget* pannelloIn_ = nullptr;
    std::string sottocartellaLink_;
    std::string campoLink_;
    // The grid's columns as the base set them up (every field of the table).
    std::vector<std::string> colonneBase_;
    // Highlights the table cursor's row in the grid, unless it is already the one highlighted.
    void SeguiCursore();
    void ColoraCampiObbligatori();
    void MostraErrore(const std::string& testo);
    TDataSet* tabella_ = nullptr;
    QObject* filtroFocus_ = nullptr;
    bool following_ = false;
};
