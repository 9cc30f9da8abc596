/*
 * A dialog for editing a text of several lines, confirmed or cancelled with two buttons. SetText
 * and Text translate between the program's CR LF line ends and the bare LF of the Qt editor, and
 * the two click handlers close the form with the result that tells the caller which button was
 * used.
 */
#include "Support/Memo.h"

#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/UserPlacement.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"

namespace {

const TComponent<TFormMemo> kComponents[] = {
    {.name = "EditS_Memo", .kind = Field<&TFormMemo::EditS_Memo>, .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&TFormMemo::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &TFormMemo::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&TFormMemo::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &TFormMemo::BtnAnnullaClick},
};

}  // namespace

TFormMemo::TFormMemo(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormMemo");
    setWindowTitle(Q("Testo"));
    setSizeGripEnabled(true);
    // Freed once closed, so that every use does not leave a hidden window behind.
    setAttribute(Qt::WA_DeleteOnClose);
    BuildForm(*this, kComponents, TLayout::Column);
    BtnConferma->setDefault(true);
    // The starting size; it is set before the user's placement is applied so that it cannot
    // override it.
    resize(480, 360);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*FormPlacement, *this);
}

std::string TFormMemo::Text() const {
    QString text = EditS_Memo->toPlainText();
    // The editor returns bare LF, so "a\nb" becomes "a\r\nb".
    text.replace("\n", "\r\n");
    return S(text);
}

void TFormMemo::SetText(std::string_view text) {
    QString q = Q(text);
    // Reverses the conversion in Text, so a text with CR LF line ends that is not edited comes
    // back with the same line ends.
    q.replace("\r\n", "\n");
    EditS_Memo->setPlainText(q);
}

void TFormMemo::BtnConfermaClick() {
    done(mrOk);
}

void TFormMemo::BtnAnnullaClick() {
    done(mrCancel);
}

TFormMemo* Memo::Create() {
    return SafeCreateForm<TFormMemo>();
}
