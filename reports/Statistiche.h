// The statistics window "Statistiche": for one year or one month of it and for every customer
// or one, the day-by-day line of one amount (total, contributions, VAT or discount, one tab
// each) of the documents of the archive's current type. Every change of year, month, customer,
// tab or size redraws the chart from scratch; a change of year loads that year's index of the
// archive's current type, which the archive keeps afterwards.
#pragma once

#include <string>
#include <utility>

#include "Support/Controlli.h"
#include "Support/ModalForm.h"
#include "reports/DatiStatistiche.h"

class TGrafico;

class TFormStatistiche : public TModalForm {
    Q_OBJECT
public:
    explicit TFormStatistiche(QWidget* owner = nullptr);
    ~TFormStatistiche() override;
    // The window, or nullptr after its creation failure was reported.
    static TFormStatistiche* Create(QWidget* owner = nullptr);

    // The first year of the year list; the list ends at the current year plus one.
    static constexpr int kPrimoAnno = 2005;

    TComboBox* EditAnno = nullptr;
    TComboBox* EditMese = nullptr;
    TComboBox* EditDenominazione = nullptr;
    TTabSet* Tabs = nullptr;
    TGrafico* Grafico = nullptr;
    TBitBtn* BtnConferma = nullptr;
    TBitBtn* BtnAnnulla = nullptr;
    TBitBtn* BtnFastHint = nullptr;

    // What the lists choose now.
    TFiltroStatistiche Filtro() const;

    void CreaGrafico(const std::string& campo, const std::string& serie);
    void CambiaFiltro(int tab);
    // The test of the index's current row.
    bool CondizioniFiltraggio() const;
    int CalculateDays() const;
    // Adds the points 0 to `ultimo` to the series; (minimum, maximum).
    std::pair<int, int> GraficoSerie(const TSecchiStatistiche& secchi, int ultimo,
                                     const std::string& nome, int numero);
    static void SettaArray(TSecchiStatistiche& secchi, int ultimo, double valore);

    void FormShow();
    void FiltroChange();
    void TabsChange(int tab);
    void BtnConfermaClick();
    void BtnAnnullaClick();
    void BtnFastHintClick();

    // The last drawing's buckets and scale.
    const TSecchiStatistiche& Secchi() const { return secchi_; }
    const TScalaStatistiche& Scala() const { return scala_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TSecchiStatistiche secchi_{};
    TScalaStatistiche scala_;
    std::string campo_ = "ImportoTotale";
    std::string serie_ = "Importo";
    bool mostrato_ = false;
};

// Opens the window modally over `owner` (the main window's "Stat." command).
void MostraStatistiche(QWidget* owner);
