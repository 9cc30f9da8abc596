// The look of the main window: button pictures, the colour schemes applied to the flat and
// picture buttons of the tool bars and of the notes panel, the owner-drawn main menu and the
// hover look of the status-bar labels.
#include <QApplication>
#include <QEvent>
#include <QStyleOption>

#include "Support/Aspetto.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "mainwindow/AnteprimaFattura.h"
#include "platform/base/Codec.h"

namespace {

// The owner-drawn main menu with the metrics of the design: entries 23 pixels high and 10
// wider, separators "-" 8 higher, "|" one pixel wide.
class TStileMenuPrincipale : public TOwnerMenuStyle {
public:
    explicit TStileMenuPrincipale(TColor base) : TOwnerMenuStyle(base, clWhite) {}
    QSize sizeFromContents(ContentsType tipo, const QStyleOption* opzione, const QSize& misura,
                           const QWidget* widget) const override {
        // The base style measures first and the cases below only adjust its answer, so element
        // types other than menu-bar and menu entries keep the size it gave.
        QSize s = TOwnerMenuStyle::sizeFromContents(tipo, opzione, misura, widget);
        if (tipo != CT_MenuBarItem && tipo != CT_MenuItem) return s;
        // The cast yields null when the option does not describe a menu item. The text is then
        // empty, matches neither separator, and the entry gets the ordinary size of the last
        // return.
        const auto* voce = qstyleoption_cast<const QStyleOptionMenuItem*>(opzione);
        const QString testo = voce ? voce->text.trimmed() : QString();
        // A separator measured 60 by 5 by the base style becomes 60 by 13.
        if (testo == "-") return QSize(s.width(), s.height() + 8);
        if (testo == "|") return QSize(1, s.height());
        // The height is fixed whatever the font measured, while the width grows with the text: 50
        // by 19 becomes 60 by 23.
        return QSize(s.width() + 10, 23);
    }
};

// The name has the form "#rrggbb", which can be put straight into a style sheet.
QString Rgb(TColor c) {
    return ToQColor(c).name();
}

}  // namespace

void TFormAnteprimaFattura::ImpostaImmaginiPulsanti() {
    const std::pair<QWidget*, const char*> immagini[] = {
        {BtnNuovo, "BtnNuovoDocumento"},
        {BtnModifica, "BtnModificaDocumento"},
        {BtnCarica, "BtnCaricaDocumento"},
        {BtnDitta, "BtnAzienda"},
        {BtnAliquoteIva, "BtnAliquoteIva"},
        {BtnContributi, "BtnContributi"},
        {BtnClienti, "BtnClienti"},
        {BtnArticoli, "BtnArticoli"},
        {BtnStatistiche, "BtnStatistiche"},
        {BtnRiepilogo, "BtnRiepilogo"},
        {BtnImpostazioni, "BtnImpostazioni"},
        {BtnModificaReport, "BtnModificaReport"},
        {BtnFatturaPA, "BtnFatturaPA"},
        {BtnStampa, "BtnStampa"},
        {BtnImpostaStampa, "BtnImpostaStampa"},
        {BtnEsportaPdf, "BtnEsportaStampa"},
        {BtnNormalZoom, "BtnNormalZoom"},
        {BtnZoomIn, "BtnZoomIn"},
        {BtnZoomOut, "BtnZoomOut"},
        {BtnPageLeft, "BtnPaginaPrecedente"},
        {BtnPageRight, "BtnPaginaSuccessiva"},
        {BtnRicerca, "BtnCercaTesto"},
        {BtnAggiungiAppunto, "BtnSomma"},
        {BtnEliminaAppunto, "BtnSottrai"},
        {BtnModificaAppunto, "BtnRefresh"},
        {BtnSvuotaAppunti, "BtnMiniCestino"},
        {BtnScegliData, "IcoCalendario"},
    };
    for (const auto& [pulsante, nome] : immagini) SetButtonGlyph(pulsante, nome, 2);
}

void TFormAnteprimaFattura::CalcolaSchemiColori() {
    // Zero is the colour used when no company is open or its table is empty. Setting it first
    // keeps the previous company's colour from surviving a change.
    ColoreAzienda = 0;
    if (DC && DC->TabellaDitta.Active() && !DC->TabellaDitta.IsEmpty())
        ColoreAzienda = DC->TabellaDitta.FieldByName("Colore")->AsInteger();
    if (TConfigurazione* cfg = GetConfigurazione()) {
        ::CalcolaSchemiColori(Schemi, ColoreAzienda, *cfg);
        // ImpostaStileMenu reads this scheme, so the menu follows a new company colour only if it
        // is styled after this assignment. Without a configuration the earlier scheme stays in
        // place.
        SchemaCorrente = Schemi.Corrente;
    }
}

void TFormAnteprimaFattura::ApplicaColori(QWidget* contenitore, TColor sfondo, TColor bordo,
                                          TColor fuoco, TColor rilievo) {
    if (!contenitore) return;
    // Only direct children are coloured; buttons inside a nested panel need a call of their own
    // with that panel as container.
    for (QWidget* w : contenitore->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const std::string classe = ClassNameOf(w);
        if (classe != "TFlatButton" && classe != "TPNGButton") continue;
        w->setProperty("Color", ToQColor(sfondo));
        w->setProperty("ColorBorder", ToQColor(bordo));
        w->setProperty("ColorFocused", ToQColor(fuoco));
        w->setProperty("ColorHighLight", ToQColor(rilievo));
        w->setProperty("ColorShadow", ToQColor(rilievo));
        // The class name is the selector, which keeps the rules to that kind of button. Hover and
        // focus weigh the same, so on a focused button under the mouse the later focus rule
        // decides the border.
        w->setStyleSheet(
            QString("%1 { background-color: %2; border: 1px solid %3; padding: 3px 6px; }"
                    "%1:hover { border-color: %4; }"
                    "%1:focus { border-color: %5; }"
                    "%1:disabled { color: %4; }")
                .arg(Q(classe), Rgb(sfondo), Rgb(bordo), Rgb(rilievo), Rgb(fuoco)));
    }
}

void TFormAnteprimaFattura::ImpostaStileMenu() {
    // The menu must leave the old style before the reset destroys it: setStyle does not take
    // ownership, and the menu would otherwise keep a pointer to a deleted object.
    MainMenu->setStyle(QApplication::style());
    stileMenu_.reset();
    if (SchemaCorrente && SchemaCorrente->MenuColorati) {
        stileMenu_ = std::make_unique<TStileMenuPrincipale>(SchemaCorrente->ColoreSfondo);
        // The member keeps the style alive for as long as the menu uses it.
        MainMenu->setStyle(stileMenu_.get());
    }
    MainMenu->update();
}

void TFormAnteprimaFattura::LblCustomMouseEnter(TLabel* label) {
    // A label whose parent is not a TFlatPanel has no panel colour to start from, so its hover
    // colour is derived from grey.
    auto* pannello = qobject_cast<TFlatPanel*>(label->parentWidget());
    const TColor base = pannello ? FromQColor(pannello->Color()) : clGray;
    label->setStyleSheet(QString("color: %1;").arg(Rgb(LightenColor(base, 40))));
}

void TFormAnteprimaFattura::LblCustomMouseLeave(TLabel* label) {
    // Leaving always restores white, not the colour the label had before the mouse entered.
    label->setStyleSheet("color: #ffffff;");
}
