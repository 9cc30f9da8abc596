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
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Support/ModalForm.h"
#include "platform/db/DataSet.h"

class QTableView;
class TBitBtn;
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
    virtual void RipristinaTabella();
    virtual std::vector<TCampoObbligatorio> CampiObbligatori();
    virtual TDataSet* Tabella() = 0;
    virtual std::string Titolo() = 0;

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

    TPanel* PnlLavoro;
    TPanel* BarraPulsanti;
    TSpeedButton* BtnRicercaLibera;
    TSpeedButton* BtnStampa;
    TSpeedButton* BtnImportaTabella;
    TSpeedButton* BtnEsportaTabella;
    QTableView* Grid;
    TPanel* PnlCampi;
    TPanel* PnlPulsanti;
    TPanel* PnlHelper;
    TLabel* LabelInfo;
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
    TDataSetModel* Model;
    TDataSource GridSource;
    // The search dialog of this form's grid, made at the first search.
    TFormRicercaInTabella* FormRicerca = nullptr;

protected:
    // The construction steps that need the derived form's overrides; call once, last.
    void Costruisci();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ColoraCampiObbligatori();
    void MostraErrore(const std::string& testo);
    TDataSet* tabella_ = nullptr;
    bool following_ = false;
};
