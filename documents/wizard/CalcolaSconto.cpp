/*
 * Builds the two discount dialogs from component tables and runs their logic. In the cumulative
 * dialog, a change of a cell, of the mode or of the starting amount leads to Ricalcola, which
 * reads all the inputs again and refreshes the unit column, the total and the discounted amount.
 * The grid's text is the only store of the single discounts, while the total is also kept as a
 * number for the caller. Code that writes cells blocks the grid's signals first, so that only
 * edits by the user reach the cell handler.
 */
#include "documents/wizard/CalcolaSconto.h"

#include <QHeaderView>
#include <QTableWidget>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/FormBuilder.h"
#include "Support/Settings.h"
#include "documents/Arrotonda.h"
#include "documents/ScontoCumulativo.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"

namespace {

// One more than the number of discounts: the grid and its loops use kRighe - 1, that is nine rows,
// 0 to 8.
constexpr int kRighe = 10;

// Parents are named by text and listed before their children. The Field entries tie a widget to a
// member of the form, so the member can be used once BuildForm has run.
const TComponent<TFormSconto> kSconto[] = {
    {.name = "PnlSconto", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblSconto", .kind = Widget<TLabel>, .parent = "PnlSconto", .caption = "Sconto"},
    {.name = "EditSconto",
     .kind = Field<&TFormSconto::EditSconto>,
     .parent = "PnlSconto",
     .stretch = 1},
    {.name = "LblPercento", .kind = Widget<TLabel>, .parent = "PnlSconto", .caption = "%"},
    {.name = "PnlPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&TFormSconto::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &TFormSconto::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&TFormSconto::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &TFormSconto::BtnAnnullaClick},
};

using C = TFormCalcolaSconto;
// The discounted amount and LblSconto are outputs; the "0%" caption stands only until the first
// Ricalcola.
const TComponent<C> kCalcola[] = {
    {.name = "PnlModalita", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblModalita", .kind = Widget<TLabel>, .parent = "PnlModalita", .caption = "Modalità"},
    {.name = "EditS_Modalita",
     .kind = Field<&C::EditS_Modalita>,
     .parent = "PnlModalita",
     .stretch = 1},
    {.name = "PnlImporti", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblImportoIniziale",
     .kind = Widget<TLabel>,
     .parent = "PnlImporti",
     .caption = "Importo"},
    {.name = "EditS_ImportoIniziale",
     .kind = Field<&C::EditS_ImportoIniziale>,
     .parent = "PnlImporti",
     .stretch = 1},
    {.name = "LblImportoScontato",
     .kind = Widget<TLabel>,
     .parent = "PnlImporti",
     .caption = "Scontato"},
    {.name = "EditS_ImportoScontato",
     .kind = Field<&C::EditS_ImportoScontato>,
     .parent = "PnlImporti",
     .stretch = 1},
    {.name = "GridSconti", .kind = Field<&C::GridSconti>, .stretch = 1},
    {.name = "FlatSconto",
     .kind = Field<&C::FlatSconto>,
     .hint = "Lo sconto applicato",
     .layout = TLayout::Row},
    {.name = "LblSconto", .kind = Field<&C::LblSconto>, .parent = "FlatSconto", .caption = "0%"},
    {.name = "PnlPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&C::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &C::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&C::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &C::BtnAnnullaClick},
};

}  // namespace

TFormSconto::TFormSconto(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormSconto");
    setWindowTitle(Q("Sconto"));
    setAttribute(Qt::WA_DeleteOnClose);
    BuildForm(*this, kSconto, TLayout::Column);
    BtnConferma->setDefault(true);
}

void TFormSconto::BtnConfermaClick() {
    // Stored only on confirmation and before the dialog ends; after a cancel Sconto keeps its
    // earlier value.
    Sconto = EditSconto->Value();
    done(mrOk);
}

void TFormSconto::BtnAnnullaClick() {
    done(mrCancel);
}

TFormCalcolaSconto::TFormCalcolaSconto(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormCalcolaSconto");
    setWindowTitle(Q("Calcola sconto cumulativo"));
    setAttribute(Qt::WA_DeleteOnClose);
    BuildForm(*this, kCalcola, TLayout::Column);
    // The order matters: index 0 is read as percentage mode in Prepara, Ricalcola and
    // ChiediSconto.
    EditS_Modalita->addItems({Q("Percentuale"), Q("Importo")});
    EditS_ImportoScontato->setEnabled(false);
    GridSconti->setColumnCount(3);
    GridSconti->setRowCount(kRighe - 1);
    GridSconti->setHorizontalHeaderLabels({"", Q("Sconto"), ""});
    GridSconti->verticalHeader()->hide();
    GridSconti->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < kRighe - 1; ++r)
        for (int c = 0; c < 3; ++c) {
            // Every cell needs an item, because the other methods use item(r, c) without testing
            // for null. The grid owns the items it is given.
            auto* cella = new QTableWidgetItem;
            // Only the discount value is typed.
            if (c != 1) cella->setFlags(cella->flags() & ~Qt::ItemIsEditable);
            GridSconti->setItem(r, c, cella);
        }
    // Connected only now that the modes and all cells exist: adding the first mode changes the
    // combo's index, and Ricalcola would then have met rows without items.
    connect(GridSconti, &QTableWidget::cellChanged, this,
            [this](int r, int c) { GridScontiUserChanged(r, c); });
    connect(EditS_Modalita, &QComboBox::currentIndexChanged, this,
            [this] { EditS_ModalitaChange(); });
    connect(EditS_ImportoIniziale, &QLineEdit::textChanged, this, [this] { Ricalcola(); });
    BtnConferma->setDefault(true);
    resize(420, 420);
}

void TFormCalcolaSconto::Prepara(double importo, double valore, const std::string& modalita) {
    // Setting cell text raises cellChanged, which would run the handler for each label written
    // below.
    const QSignalBlocker blocca(GridSconti);
    // Any text other than "%" selects the amount mode.
    EditS_Modalita->setCurrentIndex(modalita == "%" ? 0 : 1);
    EditS_ImportoIniziale->SetValue(importo);
    // The cell keeps two decimals and Ricalcola reads that text back, so 33.333 counts as 33.33.
    // Only the first discount is set; the other rows keep what they hold, which is nothing in a
    // new dialog.
    GridSconti->item(0, 1)->setText(Q(FormattaNumero(valore, 2)));
    for (int r = 0; r < kRighe - 1; ++r)
        GridSconti->item(r, 0)->setText(Q("Sconto " + std::to_string(r + 1)));
    // Needed even though the mode and amount have their own signals: these are silent when the new
    // value equals the old one, and the grid is blocked.
    Ricalcola();
}

void TFormCalcolaSconto::GridScontiUserChanged(int riga, int colonna) {
    if (colonna != 1) return;
    {
        // Without the blocker, writing the normalized text would enter this handler again.
        const QSignalBlocker blocca(GridSconti);
        QTableWidgetItem* cella = GridSconti->item(riga, colonna);
        // Text that is not a number turns into "[Errore]", which reads as nullopt in Ricalcola, so
        // that row adds no discount.
        cella->setText(Q(NormalizzaCellaSconto(S(cella->text()))));
    }
    Ricalcola();
}

void TFormCalcolaSconto::EditS_ModalitaChange() {
    Ricalcola();
}

void TFormCalcolaSconto::Ricalcola() {
    const bool percentuale = EditS_Modalita->currentIndex() == 0;
    const std::string valuta = ImpostazioniGlobali().Valuta;
    std::vector<std::optional<double>> valori;
    {
        const QSignalBlocker blocca(GridSconti);
        for (int r = 0; r < kRighe - 1; ++r) {
            // The unit follows the mode on every row, including the empty ones.
            GridSconti->item(r, 2)->setText(Q(percentuale ? std::string("%") : valuta));
            valori.push_back(ValoreCellaSconto(S(GridSconti->item(r, 1)->text())));
        }
    }
    // With 200 and the discounts 10 and 5, percentage mode gives 14.5 and 171, and amount mode
    // gives 15 and 185.
    const TScontoCumulativo s =
        CalcolaScontoCumulativo(percentuale, EditS_ImportoIniziale->Value(), valori);
    LblSconto->setText(
        Q(percentuale ? FormattaNumero(s.sconto, 2) + "%" : valuta + FormattaNumero(s.sconto, 2)));
    {
        const QSignalBlocker blocca(EditS_ImportoScontato);
        EditS_ImportoScontato->SetValue(s.scontato);
    }
    // Kept unrounded, while the label shows two decimals: 10, 5 and 2.5 compound to 16.6375, and
    // that is what the caller gets.
    risultato_ = s.sconto;
}

// The mode returned is the one selected at the end, which can differ from the one passed in, so
// the caller must read Percentuale together with Valore. The discounted amount is not returned.
std::unique_ptr<TRisultatoSconto> TFormCalcolaSconto::ChiediSconto(double importo, double valore,
                                                                   const std::string& modalita) {
    Prepara(importo, valore, modalita);
    if (ShowModal(*this) != mrOk) return nullptr;
    auto r = std::make_unique<TRisultatoSconto>();
    r->Percentuale = EditS_Modalita->currentIndex() == 0;
    r->Valore = risultato_;
    return r;
}

// Nothing is computed here, since each handled change has already brought risultato_ up to date.
void TFormCalcolaSconto::BtnConfermaClick() {
    done(mrOk);
}

void TFormCalcolaSconto::BtnAnnullaClick() {
    done(mrCancel);
}

TFormCalcolaSconto* CalcolaSconto::Create() {
    return SafeCreateForm<TFormCalcolaSconto>();
}

TFormSconto* Sconto::Create() {
    return SafeCreateForm<TFormSconto>();
}
