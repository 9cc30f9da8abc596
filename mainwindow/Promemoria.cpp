/*
 * Builds the reminder window from a table of components, fills it with one note and shows it
 * modally. A caller takes a window from Create, checks it for null and calls MostraPromemoria,
 * which returns when the window is closed. Closing also frees the window, and the QPointer then
 * becomes null by itself, so a plain pointer must not be kept for a second use.
 */
#include "mainwindow/Promemoria.h"

#include <QPainter>

#include "Support/FormBuilder.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"

QPointer<TFormPromemoria> FormPromemoria;

namespace {

using F = TFormPromemoria;
// The nameless Stretch entries take the free room of their row, which pushes the priority symbols
// and the Ok button to the right.
const TComponent<F> kComponents[] = {
    {.name = "BarraTitolo", .kind = Field<&F::BarraTitolo>, .caption = "Promemoria", .height = 22},
    {.name = "PannelloAiuto", .kind = Field<&F::PannelloAiuto>, .layout = TLayout::Row},
    {.name = "LblGiorno", .kind = Widget<TLabel>, .parent = "PannelloAiuto", .caption = "Giorno:"},
    {.name = "LabelGiorno", .kind = Field<&F::LabelGiorno>, .parent = "PannelloAiuto"},
    {.name = "LblOra", .kind = Widget<TLabel>, .parent = "PannelloAiuto", .caption = "Ora:"},
    {.name = "LabelOra", .kind = Field<&F::LabelOra>, .parent = "PannelloAiuto"},
    {.kind = Stretch, .parent = "PannelloAiuto"},
    {.name = "ImmagineVerde", .kind = Field<&F::ImmagineVerde>, .parent = "PannelloAiuto"},
    {.name = "ImmagineGiallo", .kind = Field<&F::ImmagineGiallo>, .parent = "PannelloAiuto"},
    {.name = "ImmagineRosso", .kind = Field<&F::ImmagineRosso>, .parent = "PannelloAiuto"},
    {.name = "LabelTitolo", .kind = Field<&F::LabelTitolo>},
    {.name = "Testo", .kind = Field<&F::Testo>, .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnOk",
     .kind = Field<&F::BtnOk>,
     .parent = "PnlPulsanti",
     .caption = "Ok",
     .handler = &F::BtnOkClick},
};

// The priority symbol: a 21 by 21 coloured disc.
QPixmap Simbolo(const QColor& colore) {
    QPixmap p(21, 21);
    // A new pixmap has undefined contents, so without this fill the corners around the disc could
    // show anything.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colore);
    painter.setPen(colore.darker(150));
    // The disc spans 1 to 20 in a picture 21 wide, which leaves room for its outline on each side.
    painter.drawEllipse(1, 1, 19, 19);
    return p;
}

}  // namespace

TFormPromemoria::TFormPromemoria(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormPromemoria");
    setWindowTitle(Q("Promemoria"));
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // This creates the widgets behind the fields, so every line that uses one must come after it.
    BuildForm(*this, kComponents, TLayout::Column);
    QFont grassetto = font();
    grassetto.setBold(true);
    // These two captions have no field in the class and are found by their object names, which
    // must match the table above.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->objectName() == "LblGiorno" || l->objectName() == "LblOra") l->setFont(grassetto);
    LabelTitolo->setFont(grassetto);
    ImmagineVerde->setPixmap(Simbolo(QColor(0, 160, 0)));
    ImmagineGiallo->setPixmap(Simbolo(QColor(240, 200, 0)));
    ImmagineRosso->setPixmap(Simbolo(QColor(220, 0, 0)));
    Testo->setReadOnly(true);
    // Read-only text could still take the focus and be selected; disabling it prevents both.
    Testo->setEnabled(false);
    Testo->setFrameShape(QFrame::NoFrame);
    BtnOk->setDefault(true);
    resize(360, 240);
}

void TFormPromemoria::MostraPriorita(int priorita) {
    ImmagineVerde->setVisible(priorita == 0);
    ImmagineGiallo->setVisible(priorita == 1);
    ImmagineRosso->setVisible(priorita == 2);
}

int TFormPromemoria::MostraPromemoria(const std::string& titolo, const TStringList& righe,
                                      int priorita, TDateTime data, TDateTime ora) {
    LabelTitolo->setText(Q(titolo));
    std::string testo;
    // The break goes before every line but the first, so "a" and "b" give "a\nb" with no empty
    // line at the end.
    for (int i = 0; i < righe.Count(); ++i) testo += (i ? "\n" : "") + righe[i];
    Testo->setPlainText(Q(testo));
    MostraPriorita(priorita);
    LabelGiorno->setText(Q(DateToStr(data)));
    LabelOra->setText(Q(TimeToStr(ora)));
    // The call blocks until the window closes, so all the contents must be set before it.
    return ShowModal(*this);
}

void TFormPromemoria::BtnOkClick() {
    done(mrOk);
}

TFormPromemoria* Promemoria::Create() {
    // Only the pointer is replaced: a reminder still open stays alive until its own closing frees
    // it.
    FormPromemoria = SafeCreateForm<TFormPromemoria>();
    return FormPromemoria;
}
