// "Modifica Report": the quick layout editor of a print style. It edits seven named elements
// of the style's template (header, footer, comment title, document wording, recipient
// wording, logo, payment title): text, position, size, alignment, font and the logo picture,
// with a live preview of the current document; saves the template, can make the style the
// preferred one of its type, undoes the changes since the template was loaded from its backup
// ("<type>.<style>.$T$" next to it) and hands the template to the report template editor
// (ModificaAvanzata.h) for everything else.
//
// While the template is in the editor every element carries a red dashed selector frame so
// that the user sees where it is; the frames the template had are kept per element when it is
// loaded and given back exactly before every save, so the saved template never holds a
// selector. The template file changes only on "Salva", "Ripristina", the restore after a
// failed save and inside the report template editor; every save is the engine's atomic save.
//
// The restore is refused while no backup of the template as it was loaded exists (a stale one
// from an earlier edit would replace it), and a restore that fails is said.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Support/ModalForm.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "mainwindow/stampa/ModificaAvanzata.h"
#include "platform/report/ObjectApi.h"
#include "platform/report/Report.h"

class QButtonGroup;
class QFontDialog;
class QLabel;
class TBitBtn;
class TComboBox;
class TCursoriReport;
class TDC;
class TEdit;
class TLabel;
class TMemo;
class TPanel;
class TRxSpinEdit;
class TSpeedButton;
class TStringList;
class TfrPreview;

// What the editor asks of the main window.
struct TServiziModificaReport {
    // The type of the current document ("FT" when none).
    std::function<std::string()> TipologiaCorrente;
    // The current document's print rows again; raises EFOpenError or EFReadError.
    std::function<void()> PreparaRigheStampa;
    // Selects entry `indice` of the main window's style list and runs its change handler.
    std::function<void(int indice)> SelezionaStile;
    // The named values of the shown document's print (may be null).
    const TStringList* ValoriReport = nullptr;
};

class TFormModificaReport : public TModalForm {
    Q_OBJECT
public:
    // `dc`: the data module whose report data sets the templates read (may be null in tests
    // of the hand-over only); `formati`: the current company's templates.
    TFormModificaReport(TDC* dc, TFormatiStampa formati, TServiziModificaReport servizi,
                        QWidget* owner = nullptr);
    ~TFormModificaReport() override;

    static TFormModificaReport* Create(TDC* dc, TFormatiStampa formati,
                                       TServiziModificaReport servizi, QWidget* owner = nullptr);

    // The editable elements: caption and template object, in list order.
    struct TElemento {
        const char* Caption;
        const char* Oggetto;
    };
    static const std::vector<TElemento>& Elementi();

    // Remembers the style and shows the form modally; its modal result.
    int ModificaFormato(const std::string& stile);
    // Fills EditStile with the styles of the current type, `stile` selected.
    void CaricaStili(const std::string& stile);
    // Loads the template of the selected style into Report (EFOpenError when missing).
    void CaricaModello();

    bool VerificaFormato() const;
    std::string ReadMemo(const std::string& nome) const;
    void ChangeMemo(const std::string& nome, const std::string& testo);
    int ReadX(const std::string& nome) const;
    int ReadY(const std::string& nome) const;
    int ReadW(const std::string& nome) const;
    int ReadH(const std::string& nome) const;
    void WriteX(const std::string& nome, int valore);
    void WriteY(const std::string& nome, int valore);
    void WriteW(const std::string& nome, int valore);
    void WriteH(const std::string& nome, int valore);
    std::string SelectedName() const;
    std::string LeggiOggetto(int indice) const;

    void CreaFintoSelettore(const std::string& nome);
    void EvidenziaFintoSelettore(const std::string& nome);
    void EliminaFintoSelettore(const std::string& nome);
    void SalvaValori(const std::string& nome);
    void ResettaSelettori();
    void SalvaSelettori();
    void EliminaFintiSelettori();
    void InizializzaNomiElementi();

    // The backup of a template: the same name with ".$T$" in place of ".frf".
    static std::string FileBackup(const std::string& modello);
    // Both replace an existing target; false when the copy failed.
    bool BackupReport(const std::string& modello);
    bool RestoreReport(const std::string& modello);
    void ScriviFormatoPreferito();
    void AggiornaAnteprima();

    // The hand-over of the template last loaded or saved, with `controllo` (this form when
    // null) disabled meanwhile.
    void AvviaModificaAvanzata(QWidget* controllo = nullptr);

    void FormShow();
    void EditStileChange();
    void EditModificaChange();
    void EditMemoExit();
    void PosDimExit();
    void BtnAlignClick();
    void BtnFontClick();
    void EditImgButtonClick();
    void BtnAggiornaClick();
    void BtnSalvaReportClick();
    void BtnRipristinaClick();
    void BtnModificaIntegraleClick();
    // The template's own values: "CFDitta", "PIVADitta", "PIVACliente", "CFCliente", then the
    // shown document's named values.
    void ReportGetValue(const std::string& nome, TfrValue& valore);

    TLabel* LblModifica;
    TComboBox* EditModifica;
    TBitBtn* BtnAggiorna;
    TLabel* LblImg;
    TEdit* EditImg;
    QLabel* AnteprimaImmagine;
    TSpeedButton* BtnAlignLeft;
    TSpeedButton* BtnAlignCenter;
    TSpeedButton* BtnAlignRight;
    TSpeedButton* BtnAlignJustify;
    TSpeedButton* BtnAlignTop;
    TSpeedButton* BtnAlignMiddle;
    TSpeedButton* BtnAlignBottom;
    TBitBtn* BtnFont;
    TMemo* EditMemo;
    TLabel* LblDimensioni;
    TRxSpinEdit* EditW;
    TRxSpinEdit* EditH;
    TLabel* LblPosizione;
    TRxSpinEdit* EditX;
    TRxSpinEdit* EditY;
    TLabel* LblStile;
    TComboBox* EditStile;
    TBitBtn* BtnSalvaReport;
    TBitBtn* BtnModificaIntegrale;
    TBitBtn* BtnRipristina;
    TfrPreview* Anteprima;
    TPanel* Panel6;
    TLabel* LblSelettori;
    QFontDialog* FontDialog = nullptr;
    TFormPlacement* FormPlacement = nullptr;

    TfrReport Report;
    // The hand-over; tests point it at their own editor.
    TScambioModuvia Scambio;

    const std::string& Stile() const { return stile_; }
    // True once a handler asked to close the form.
    bool Chiusa() const { return chiusa_; }

protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

private:
    TfrObjectAccess Oggetti() { return TfrObjectAccess(Report.Template()); }
    TfrObjectAccess Oggetti() const {
        return TfrObjectAccess(const_cast<TfrTemplate&>(Report.Template()));
    }
    std::string Tipologia() const;
    std::string ModelloStile() const;
    void Chiudi(int risultato);
    void MostraAllineamento(const std::string& nome);
    // Puts the backup back; false (said) when there is no backup of this load or the copy
    // failed.
    bool Ripristina();

    TDC* dc_;
    TFormatiStampa formati_;
    TServiziModificaReport servizi_;
    std::unique_ptr<TCursoriReport> cursori_;
    QButtonGroup* orizzontale_ = nullptr;
    std::string stile_;
    std::vector<std::string> nomi_;
    std::map<std::string, TfrFrame> cornici_;
    // A backup of the template as it was last loaded exists.
    bool backupValido_ = false;
    bool chiusa_ = false;
};
