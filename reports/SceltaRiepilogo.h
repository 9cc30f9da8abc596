// The summary chooser "Parametri riepilogo": the archive, year, period and customer of a
// document summary and how it is produced. A standard summary copies the matching rows of the
// archive's yearly index into TabellaFattureReport and prints them through "Riepilogo <ordering>
// <orientation>.frf" of the shared "Default" folder; an aggregated one ("Articoli") exports the
// period into the summaries' ODBC database, runs the statement of the same name over it and
// prints its rows. Every printed summary carries six print-context values naming its
// parameters.
//
// A custom summary ("Speciali" page) is a "<name>.rpg" INI file of the shared "CustomRieps"
// folder: the period is exported the same way, the statement "<name>.sql" is run, and its rows
// are printed through "Default/<name>.frf" (HasReport) or turned into a pivot table and
// exported as CSV, XLS or HTML (Type "PIVOT").
//
// Side effects the archive window relies on: the archive's current year follows every change
// of the chooser's archive or year, and a standard summary gives the archive its previous type
// back with the chosen year's index loaded, also when the run fails.
#pragma once

#include <memory>
#include <string>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/ModalForm.h"
#include "platform/base/DateTime.h"

class TFormPlacement;
class TDataSet;
class TvekMemTable;

// The custom summary chosen on the "Speciali" page: the keys of its file's section "General".
struct TCustomRiep {
    std::string Name;
    std::string Type = "Default";
    std::string RowField;
    std::string ColField;
    std::string CellField;
    bool HasReport = false;
};

class TFormSceltaRiepilogo : public TModalForm {
    Q_OBJECT
public:
    explicit TFormSceltaRiepilogo(QWidget* owner = nullptr);
    ~TFormSceltaRiepilogo() override;
    // The form, or nullptr after its creation failure was reported.
    static TFormSceltaRiepilogo* Create(QWidget* owner = nullptr);

    // The first year of the year list; the list ends at the current year plus one.
    static constexpr int kPrimoAnno = 2005;

    TComboBox* EditTipologia = nullptr;
    TComboBox* EditAnno = nullptr;
    TDateEdit* EditS_DataDa = nullptr;
    TDateEdit* EditS_DataA = nullptr;
    TComboBox* EditDenominazione = nullptr;
    TBitBtn* BtnSrc_Cliente = nullptr;
    TPageControl* Pages = nullptr;
    TTabSheet* PageStandard = nullptr;
    TTabSheet* PageSpeciali = nullptr;
    TComboBox* EditS_Aggregazione = nullptr;
    TComboBox* EditS_Ordinamento = nullptr;
    TComboBox* EditS_Orientamento = nullptr;
    TComboBox* EditS_ReportSpeciale = nullptr;
    TCheckBox* EditB_CSV = nullptr;
    TCheckBox* EditB_XLS = nullptr;
    TCheckBox* EditB_HTML = nullptr;
    TBitBtn* BtnRiepilogo = nullptr;
    TBitBtn* BtnAnnulla = nullptr;
    TBitBtn* BtnFastHint = nullptr;
    TFormPlacement* FormPlacement = nullptr;

    // The codes the choices give: "Orz"/"Vrt", "Fat"/"Cli", the archive code.
    std::string CodiceOrientamento() const;
    std::string CodiceOrdinamento() const;
    std::string CodiceArchivio() const;
    int Anno() const;

    // Runs one summary; false when it failed in a way that keeps the chooser open (a template
    // that does not load or prepare).
    bool EseguiRiepilogo(const std::string& inizio, const std::string& fine,
                         const std::string& cliente, const std::string& archivio,
                         const std::string& orientamento, const std::string& ordinamento,
                         const std::string& aggregazione);
    // Fills TabellaFattureReport; the template to print.
    std::string PreparaRiepilogoStandard(const std::string& inizio, const std::string& fine,
                                         const std::string& cliente, const std::string& descrizione,
                                         const std::string& orientamento,
                                         const std::string& ordinamento);
    // The row test on the current row of TabellaFatture.
    bool DocumentoNelRiepilogo(const std::string& inizio, const std::string& fine,
                               const std::string& cliente);
    bool VerificaParametri();
    bool VerificaDataAnno(TDateEdit* edit, TDateTime sostituta);
    bool VerificaRiepilogoSpeciale();
    void InizializzaParametri();

    // Custom summaries: the list of "CustomRieps", the choice, the export boxes, the pivot and
    // its export in the checked format.
    void ElencaRiepiloghiPersonalizzati();
    void EditS_ReportSpecialeChange();
    void EditB_ExpFormatClick(TCheckBox* box);
    static std::unique_ptr<TvekMemTable> CreaTabellaPivot(TDataSet& dataset,
                                                          const std::string& campoRiga,
                                                          const std::string& campoColonna,
                                                          const std::string& campoCella);
    void EsportaRiepilogo(TDataSet& dataset);
    // The chosen custom summary, or nullptr.
    const TCustomRiep* RiepilogoPersonalizzato() const { return customRiep_.get(); }

    void FormShow();
    void EditAnnoChange();
    void BtnRiepilogoClick();
    void BtnSrc_ClienteClick();
    void BtnAnnullaClick();
    void BtnFastHintClick();

    // The template folder's file of a standard summary and of an aggregated one.
    static std::string FileRiepilogoStandard(const std::string& ordinamento,
                                             const std::string& orientamento);
    static std::string NomeStatementAggregazione(const std::string& aggregazione,
                                                 const std::string& ordinamento,
                                                 const std::string& orientamento);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows a template in the print preview with the six context values.
    void MostraModello(const std::string& modello, bool standard);
    void ImpostaPeriodo(int anno);
    // Runs the chosen custom summary after the period was exported; the template to print, or
    // "" when the rows were exported (or nothing is asked).
    std::string EseguiRiepilogoPersonalizzato(const std::string& nome);
    bool mostrato_ = false;
    std::unique_ptr<TCustomRiep> customRiep_;
    // Set while the export boxes are checked from code.
    bool guardiaFormati_ = false;
};

// Opens the chooser modally over `owner` (the main window's "Riepilogo" command).
void MostraSceltaRiepilogo(QWidget* owner);
