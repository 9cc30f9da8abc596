/*
 * Plots one amount of the documents over the days of a period, filtered by year, month and
 * customer. The first show fills the lists and draws; afterwards a filter change makes the archive
 * load the year's documents again, while a tab change reuses the rows already in TabellaFatture.
 * Both paths end in CreaGrafico, which remembers its field and series name so that a resize can
 * repeat the same chart. Until mostrato_ is set, the change and resize handlers do nothing.
 */
#include "reports/Statistiche.h"

#include <QResizeEvent>

#include <algorithm>
#include <memory>

#include "Support/Cartelle.h"
#include "Support/DateHelpers.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/Suggerimenti.h"
#include "Support/UserPlacement.h"
#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "documents/ServizioArchivio.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/chart/Grafico.h"
#include "platform/ui/UiService.h"
#include "reports/ServiziRiepiloghi.h"

namespace {

using Riepiloghi::Archivio;
using Riepiloghi::Dati;
using Riepiloghi::kTuttiIClienti;

// Tab caption, index field, series name.
struct TSchedaStatistiche {
    // The caption is also the key by which CambiaFiltro finds the row, so the captions must stay
    // distinct.
    const char* tab;
    const char* campo;
    const char* serie;
};
// The order here is the order of the tabs; a new row adds a tab without further code.
const TSchedaStatistiche kSchede[] = {
    {"Importo", "ImportoTotale", "Importo"},
    {"Contributi", "AliquotaTotale", "Contributi"},
    {"Iva", "IvaTotale", "Iva"},
    {"Sconto", "ScontoTotale", "Sconto"},
};

using F = TFormStatistiche;
const TComponent<F> kComponents[] = {
    {.name = "PnlFiltri", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblAnno", .kind = Widget<TLabel>, .parent = "PnlFiltri", .caption = "Anno"},
    {.name = "EditAnno", .kind = Field<&F::EditAnno>, .parent = "PnlFiltri"},
    {.name = "LblMese", .kind = Widget<TLabel>, .parent = "PnlFiltri", .caption = "Mese"},
    {.name = "EditMese", .kind = Field<&F::EditMese>, .parent = "PnlFiltri"},
    {.name = "LblCliente", .kind = Widget<TLabel>, .parent = "PnlFiltri", .caption = "Cliente"},
    {.name = "EditDenominazione",
     .kind = Field<&F::EditDenominazione>,
     .parent = "PnlFiltri",
     .stretch = 1},
    {.name = "Tabs", .kind = Field<&F::Tabs>},
    {.name = "Grafico", .kind = Field<&F::Grafico>, .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "BtnFastHint",
     .kind = Field<&F::BtnFastHint>,
     .parent = "PnlPulsanti",
     .caption = "?",
     .handler = &F::BtnFastHintClick},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &F::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &F::BtnAnnullaClick},
};

}  // namespace

TFormStatistiche::TFormStatistiche(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormStatistiche");
    setWindowTitle(Q("Statistiche"));
    setSizeGripEnabled(true);
    // Creates the controls and sets the member pointers, so it must come before any use of
    // EditAnno, Tabs or Grafico.
    BuildForm(*this, kComponents, TLayout::Column);
    for (int anno = kPrimoAnno; anno <= YearOf(Date()) + 1; ++anno)
        EditAnno->addItem(Q(IntToStr(anno)));
    // No year chosen yet: the first show picks the current one.
    EditAnno->setCurrentIndex(-1);
    // The item position doubles as the month number: 0 is the whole year, 1 is "Gennaio" and 12 is
    // "Dicembre". Filtro relies on this order.
    for (const char* mese :
         {"Tutti i mesi", "Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio",
          "Agosto", "Settembre", "Ottobre", "Novembre", "Dicembre"})
        EditMese->addItem(Q(mese));
    for (const TSchedaStatistiche& s : kSchede) Tabs->addTab(Q(s.tab));
    Tabs->setShape(QTabBar::RoundedSouth);
    Tabs->setExpanding(false);
    BtnFastHint->setFixedWidth(28);
    Grafico->setMinimumSize(480, 280);
    resize(760, 520);
    auto* placement = new TFormPlacement(this);
    placement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*placement, *this);

    // Connected after the lists are filled, and still guarded by mostrato_, since a change before
    // the first show would draw from half-prepared filters.
    for (QComboBox* c : {EditAnno, EditMese, EditDenominazione})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (mostrato_) FiltroChange();
        });
    connect(Tabs, &QTabBar::currentChanged, this, [this](int tab) {
        if (mostrato_) TabsChange(tab);
    });
}

TFormStatistiche::~TFormStatistiche() = default;

TFormStatistiche* TFormStatistiche::Create(QWidget* owner) {
    return SafeCreateForm<TFormStatistiche>(owner);
}

void MostraStatistiche(QWidget* owner) {
    // The pointer owns the form even when it has a parent: deleting a Qt child detaches it from
    // its parent, so it is not deleted twice.
    std::unique_ptr<TFormStatistiche> form(TFormStatistiche::Create(owner));
    if (form) ShowModal(*form);
}

void TFormStatistiche::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    // Later shows keep the filters and the chart as they are.
    if (mostrato_) return;
    FormShow();
}

void TFormStatistiche::resizeEvent(QResizeEvent* event) {
    TModalForm::resizeEvent(event);
    if (mostrato_) CreaGrafico(campo_, serie_);
}

void TFormStatistiche::FormShow() {
    {
        // Clearing and filling the lists would otherwise fire currentIndexChanged, and on a
        // repeated call each signal would reload the archive. The inner block ends the blocking
        // before the single FiltroChange below.
        const QSignalBlocker anni(EditAnno), clienti(EditDenominazione), mesi(EditMese);
        // Years are listed without gaps, so the distance from the first one is the position: in a
        // list starting at 2005, 2024 would be item 19.
        if (EditAnno->currentIndex() < 0) EditAnno->setCurrentIndex(YearOf(Date()) - kPrimoAnno);
        EditDenominazione->clear();
        TDataSet& tabella = Dati().TabellaClienti;
        if (tabella.Active()) {
            // The customer table is shared through the data module, so its current row is put back
            // after the scan. When it is closed, the list holds just the choice of all customers.
            const TBookmark posizione = tabella.GetBookmark();
            for (tabella.First(); !tabella.Eof(); tabella.Next())
                EditDenominazione->addItem(Q(tabella.FieldByName("Denominazione")->AsString()));
            tabella.GotoBookmark(posizione);
        }
        EditDenominazione->insertItem(0, Q(kTuttiIClienti));
        EditDenominazione->setCurrentIndex(0);
        EditMese->setCurrentIndex(0);
    }
    mostrato_ = true;
    FiltroChange();
}

TFiltroStatistiche TFormStatistiche::Filtro() const {
    TFiltroStatistiche f;
    f.Anno = StrToIntDef(S(EditAnno->currentText()), 1900);
    // With no selection the index is -1, which becomes 0, the whole year.
    f.Mese = std::max(0, EditMese->currentIndex());
    // Item 0 stands for all customers and leaves Cliente at its default, so its caption is not
    // taken for a customer's name.
    if (EditDenominazione->currentIndex() > 0) f.Cliente = S(EditDenominazione->currentText());
    return f;
}

void TFormStatistiche::FiltroChange() {
    try {
        // The load must precede the drawing, because CreaGrafico reads the rows of TabellaFatture
        // for the chosen year.
        Archivio().CaricaElencoDocumenti(Filtro().Anno);
        CambiaFiltro(Tabs->currentIndex());
    } catch (const std::exception& e) {
        // Runs from a Qt signal, where an exception must not escape into the event loop, so it is
        // reported here.
        ReportCaught(e, e.what(), "FiltroChange", 1);
    }
}

void TFormStatistiche::TabsChange(int tab) {
    try {
        CambiaFiltro(tab);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "TabsChange", 1);
    }
}

void TFormStatistiche::CambiaFiltro(int tab) {
    const std::string testo = S(Tabs->tabText(tab));
    for (const TSchedaStatistiche& s : kSchede)
        if (testo == s.tab) CreaGrafico(s.campo, s.serie);
}

bool TFormStatistiche::CondizioniFiltraggio() const {
    TDataSet& elenco = Dati().TabellaFatture;
    // Tests the current row of TabellaFatture; the caller positions the table. The leading ::
    // reaches the free function that this method hides.
    return ::CondizioniFiltraggio(Filtro(), elenco.FieldByName("Denominazione")->AsString(),
                                  elenco.FieldByName("Data")->AsDateTime());
}

int TFormStatistiche::CalculateDays() const {
    return ::CalculateDays(Filtro());
}

void TFormStatistiche::SettaArray(TSecchiStatistiche& secchi, int ultimo, double valore) {
    ::SettaArray(secchi, ultimo, valore);
}

std::pair<int, int> TFormStatistiche::GraficoSerie(const TSecchiStatistiche& secchi, int ultimo,
                                                   const std::string& nome, int numero) {
    // The last bucket is included, so a period ending at 30 gives points 0 to 30; the limit keeps
    // a longer one inside the array.
    const int fine = std::min(ultimo, kSecchiStatistiche - 1);
    for (int x = 0; x <= fine; ++x)
        Grafico->AddPoint(numero, x, secchi[static_cast<std::size_t>(x)]);
    Grafico->SetSeriesName(numero, nome);
    const TScalaStatistiche s = ScalaStatistiche(secchi, ultimo);
    return {s.Minimo, s.Massimo};
}

void TFormStatistiche::CreaGrafico(const std::string& campo, const std::string& serie) {
    // On a resize the arguments are these very members, so this can be a self-assignment, which
    // std::string permits.
    campo_ = campo;
    serie_ = serie;
    // One copy of the filter serves both the buckets and the day count, so the two describe the
    // same period.
    const TFiltroStatistiche filtro = Filtro();
    RiempiSecchi(Dati().TabellaFatture, campo, filtro, secchi_);
    const int giorni = ::CalculateDays(filtro);
    // The old series goes before the new points are added, otherwise they would join those of the
    // previous chart.
    Grafico->ClearSeries();
    Grafico->SetTitle(S(EditDenominazione->currentText()));
    Grafico->SetXAxisCaption("Giorni");
    Grafico->SetShowLegend(false);
    Grafico->SetLegendWidth(0);
    Grafico->FitToWindow();
    GraficoSerie(secchi_, giorni, serie, 1);
    // Kept in scala_ because the axis step is needed too, which the pair returned by GraficoSerie
    // lacks.
    scala_ = ScalaStatistiche(secchi_, giorni);
    Grafico->SetScale(giorni, scala_.PassoAsse, scala_.Massimo, scala_.Minimo);
    Grafico->Redraw();
}

void TFormStatistiche::BtnConfermaClick() {
    done(mrOk);
}

void TFormStatistiche::BtnAnnullaClick() {
    done(mrCancel);
}

void TFormStatistiche::BtnFastHintClick() {
    // The hint file is named after the object name set in the constructor, "FormStatistiche.hpr";
    // renaming the form means renaming that file.
    ShowHintFile(AppSubDir("Helper") + S(objectName()) + ".hpr", BtnFastHint);
}
