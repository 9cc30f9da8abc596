#include "Support/Memo.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/UserPlacement.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"

QPointer<TFormMemo> FormMemo;

TFormMemo::TFormMemo(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormMemo");
    setSizeGripEnabled(true);
    // Freed once closed, so that every use does not leave a hidden window behind.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    EditS_Memo = new TMemo(this);
    EditS_Memo->setObjectName("EditS_Memo");
    BtnConferma = new TBitBtn(Q("Conferma"), this);
    BtnConferma->setObjectName("BtnConferma");
    BtnConferma->setDefault(true);
    BtnAnnulla = new TBitBtn(Q("Annulla"), this);
    BtnAnnulla->setObjectName("BtnAnnulla");
    layout->addWidget(EditS_Memo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnConferma);
    buttons->addWidget(BtnAnnulla);
    layout->addLayout(buttons);
    resize(480, 360);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*FormPlacement, *this);
    QObject::connect(BtnConferma, &QPushButton::clicked, this, [this] { BtnConfermaClick(); });
    QObject::connect(BtnAnnulla, &QPushButton::clicked, this, [this] { BtnAnnullaClick(); });
}

std::string TFormMemo::Text() const {
    QString text = EditS_Memo->toPlainText();
    text.replace("\n", "\r\n");
    return S(text);
}

void TFormMemo::SetText(std::string_view text) {
    QString q = Q(text);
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
    try {
        FormMemo = new TFormMemo();
        return FormMemo;
    } catch (const Exception& e) {
        ReportCaught(e, "Errore nella creazione della finestra.", "Create", 1);
        return nullptr;
    }
}
