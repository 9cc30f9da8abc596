/*
 * Lets the user choose a day from a calendar grid, a typed date or buttons that step by month and
 * year. The grid's selection is the reference: the buttons and the date field write to it, and its
 * change signal brings the field and the label into line. A caller takes a window from Create and
 * calls ScegliData, which shows it modally and returns the day, or 0 when none was confirmed. The
 * window is freed when it closes, so each choice needs a new one.
 */
#include "mainwindow/SelezioneData.h"

#include <QCalendarWidget>
#include <QDateEdit>

#include "Support/Aspetto.h"
#include "Support/FormBuilder.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"

QPointer<TFormSelezioneData> FormSelezioneData;

namespace {

using F = TFormSelezioneData;
// The four arrow buttons stand in for the calendar's own navigation bar, which the constructor
// hides.
const TComponent<F> kComponents[] = {
    {.name = "PnlTitolo", .kind = Field<&F::PnlTitolo>, .layout = TLayout::Row},
    {.name = "CaptionCalendario",
     .kind = Field<&F::CaptionCalendario>,
     .parent = "PnlTitolo",
     .caption = "Calendario"},
    {.name = "PnlMese", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "BtnIndietroAnno",
     .kind = Field<&F::BtnIndietroAnno>,
     .parent = "PnlMese",
     .caption = "<<",
     .hint = "Anno precedente",
     .handler = &F::BtnIndietroAnnoClick},
    {.name = "BtnIndietroMese",
     .kind = Field<&F::BtnIndietroMese>,
     .parent = "PnlMese",
     .caption = "<",
     .hint = "Mese precedente",
     .handler = &F::BtnIndietroMeseClick},
    {.name = "LabelMeseAnno", .kind = Field<&F::LabelMeseAnno>, .parent = "PnlMese", .stretch = 1},
    {.name = "BtnAvantiMese",
     .kind = Field<&F::BtnAvantiMese>,
     .parent = "PnlMese",
     .caption = ">",
     .hint = "Mese successivo",
     .handler = &F::BtnAvantiMeseClick},
    {.name = "BtnAvantiAnno",
     .kind = Field<&F::BtnAvantiAnno>,
     .parent = "PnlMese",
     .caption = ">>",
     .hint = "Anno successivo",
     .handler = &F::BtnAvantiAnnoClick},
    {.name = "GrigliaCalendario", .kind = Field<&F::GrigliaCalendario>, .stretch = 1},
    {.name = "PnlData", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblData", .kind = Widget<TLabel>, .parent = "PnlData", .caption = "Data:"},
    {.name = "EditData", .kind = Field<&F::EditData>, .parent = "PnlData", .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row},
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

// An invalid date becomes 0, the same value ScegliData uses for no choice.
TDateTime DaQDate(const QDate& data) {
    return data.isValid() ? EncodeDate(data.year(), data.month(), data.day()) : 0;
}

// Only year, month and day are carried over, so a time of day in `data` is lost.
QDate AQDate(TDateTime data) {
    int y, m, d;
    DecodeDate(data, y, m, d);
    return QDate(y, m, d);
}

TFormSelezioneData::TFormSelezioneData(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormSelezioneData");
    setWindowTitle(Q("Selezionare data"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The widgets exist only from here on; the fonts, settings and connections below depend on it.
    BuildForm(*this, kComponents, TLayout::Column);
    QFont grassetto = font();
    grassetto.setBold(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{CaptionCalendario, LabelMeseAnno, BtnConferma, BtnAnnulla})
        w->setFont(grassetto);
    LabelMeseAnno->setAlignment(Qt::AlignCenter);
    GrigliaCalendario->setFirstDayOfWeek(Qt::Monday);
    GrigliaCalendario->setNavigationBarVisible(false);
    GrigliaCalendario->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Set before the signals are connected, so no handler runs yet; the call at the end of the
    // constructor fills the field and the label for the first time.
    GrigliaCalendario->setSelectedDate(QDate::currentDate());
    EditData->setCalendarPopup(true);
    EditData->setDisplayFormat("dd/MM/yyyy");
    EditData->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    BtnConferma->setDefault(true);
    connect(GrigliaCalendario, &QCalendarWidget::selectionChanged, this,
            [this] { GrigliaCalendarioChange(); });
    // Qt sends this signal for the Return key on a day as well as for a double click, so both
    // confirm the choice.
    connect(GrigliaCalendario, &QCalendarWidget::activated, this,
            [this] { GrigliaCalendarioDblClick(); });
    connect(EditData, &QDateEdit::dateChanged, this, [this] { EditDataChange(); });
    GrigliaCalendarioChange();
    resize(320, 330);
}

// Runs the form's own preparation before the base class handles the event, so the glyphs and the
// date are in place when the window appears.
void TFormSelezioneData::showEvent(QShowEvent* event) {
    FormShow();
    TModalForm::showEvent(event);
}

void TFormSelezioneData::FormShow() {
    SetButtonGlyph(BtnConferma, "BtnConferma", 2);
    SetButtonGlyph(BtnAnnulla, "BtnAnnulla", 2);
    GrigliaCalendarioChange();
}

// Copies the grid's day to the field and the label. Setting the field fires its dateChanged
// signal, which would write back to the grid; `aggiornando_` makes EditDataChange return at once
// and breaks that circle.
void TFormSelezioneData::GrigliaCalendarioChange() {
    if (aggiornando_) return;
    aggiornando_ = true;
    EditData->setDate(GrigliaCalendario->selectedDate());
    LabelMeseAnno->setText(Q(DateToStr(DaQDate(GrigliaCalendario->selectedDate()))));
    aggiornando_ = false;
}

// The flag is not set here on purpose: the grid's change signal must reach GrigliaCalendarioChange
// to update the label. The field already holds that date, so setting it again fires nothing.
void TFormSelezioneData::EditDataChange() {
    if (aggiornando_) return;
    GrigliaCalendario->setSelectedDate(EditData->date());
}

// addMonths keeps the day within the target month: from 31-1-2023 one month on is 28-2-2023, and
// one month back from there is 28-1-2023, not the 31st. A step of 12 takes 29-2-2024 to 28-2-2025.
void TFormSelezioneData::Sposta(int mesi) {
    GrigliaCalendario->setSelectedDate(GrigliaCalendario->selectedDate().addMonths(mesi));
}

void TFormSelezioneData::BtnIndietroAnnoClick() {
    Sposta(-12);
}
void TFormSelezioneData::BtnIndietroMeseClick() {
    Sposta(-1);
}
void TFormSelezioneData::BtnAvantiMeseClick() {
    Sposta(1);
}
void TFormSelezioneData::BtnAvantiAnnoClick() {
    Sposta(12);
}

void TFormSelezioneData::BtnConfermaClick() {
    // The grid is read rather than the field, since a date typed in the field has already been
    // passed to it by EditDataChange.
    dataScelta_ = DaQDate(GrigliaCalendario->selectedDate());
    done(mrOk);
}

void TFormSelezioneData::GrigliaCalendarioDblClick() {
    BtnConfermaClick();
}

void TFormSelezioneData::BtnAnnullaClick() {
    done(mrCancel);
}

// An empty `prompt` keeps the caption from the table. Callers must test the result for 0 before
// using it as a date.
TDateTime TFormSelezioneData::ScegliData(const std::string& prompt) {
    if (!prompt.empty()) CaptionCalendario->setText(Q(prompt));
    dataScelta_ = 0;
    const int esito = ShowModal(*this);
    // Any result other than mrOk counts as no choice, closing the window without a button
    // included.
    return esito == mrOk ? dataScelta_ : 0;
}

TFormSelezioneData* SelezioneData::Create() {
    // The global pointer follows the newest window and becomes null when that one is freed.
    FormSelezioneData = SafeCreateForm<TFormSelezioneData>();
    return FormSelezioneData;
}
