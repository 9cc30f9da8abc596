#include "Support/ConfermaLista.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

#include "Support/Aspetto.h"
#include "Support/Controlli.h"
#include "Support/HintBox.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"

QPointer<TFormConfermaLista> FormConfermaLista;

TFormConfermaLista::TFormConfermaLista(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormConfermaLista");
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    PnlHint = new TPanel(this);
    PnlHint->setObjectName("PnlHint");
    auto* hintLayout = new QVBoxLayout(PnlHint);
    HintBox = new THintBox(PnlHint);
    HintBox->setObjectName("HintBox");
    hintLayout->addWidget(HintBox);
    Lista = new QListWidget(this);
    Lista->setObjectName("Lista");
    BtnSelezionaTutti = new TBitBtn(Q("Seleziona tutti"), this);
    BtnSelezionaTutti->setObjectName("BtnSelezionaTutti");
    BtnInvertiSelezione = new TBitBtn(Q("Inverti selezione"), this);
    BtnInvertiSelezione->setObjectName("BtnInvertiSelezione");
    BtnConferma = new TBitBtn(Q("Conferma"), this);
    BtnConferma->setObjectName("BtnConferma");
    BtnConferma->setDefault(true);
    BtnAnnulla = new TBitBtn(Q("Annulla"), this);
    BtnAnnulla->setObjectName("BtnAnnulla");
    layout->addWidget(PnlHint);
    layout->addWidget(Lista, 1);
    auto* selection = new QHBoxLayout;
    selection->addWidget(BtnSelezionaTutti);
    selection->addWidget(BtnInvertiSelezione);
    selection->addStretch();
    layout->addLayout(selection);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnConferma);
    buttons->addWidget(BtnAnnulla);
    layout->addLayout(buttons);
    for (TBitBtn* button : {BtnConferma, BtnAnnulla, BtnSelezionaTutti, BtnInvertiSelezione}) {
        SetButtonGlyph(button, S(button->objectName()), 2);
    }

    QObject::connect(BtnSelezionaTutti, &QPushButton::clicked, this,
                     [this] { BtnSelezionaTuttiClick(); });
    QObject::connect(BtnInvertiSelezione, &QPushButton::clicked, this,
                     [this] { BtnInvertiSelezioneClick(); });
    QObject::connect(BtnConferma, &QPushButton::clicked, this, [this] { BtnConfermaClick(); });
    QObject::connect(BtnAnnulla, &QPushButton::clicked, this, [this] { BtnAnnullaClick(); });
    QObject::connect(Lista, &QListWidget::itemChanged, this,
                     [this](QListWidgetItem* item) { ListaClickCheck(item); });
}

std::unique_ptr<TStringList> TFormConfermaLista::Execute(std::string_view caption,
                                                         std::string_view hint,
                                                         const TStringList& items, bool allChecked,
                                                         bool locked, bool singleChoice, int width,
                                                         int height, int hintHeight) {
    HintBox->Lines().Clear();
    HintBox->Lines().Add(std::string(hint));
    HintBox->Update();
    PnlHint->setFixedHeight(hintHeight);
    locked_ = locked;
    singleChoice_ = singleChoice;
    BtnSelezionaTutti->setEnabled(!locked);
    BtnInvertiSelezione->setEnabled(!locked);
    setWindowTitle(Q(caption));
    resize(width, height);
    result_ = std::make_unique<TStringList>();

    adjusting_ = true;
    Lista->clear();
    objects_.clear();
    for (int i = 0; i < items.Count(); ++i) {
        auto* item = new QListWidgetItem(Q(items[i]), Lista);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(allChecked ? Qt::Checked : Qt::Unchecked);
        objects_.push_back(items.Objects(i));
    }
    adjusting_ = false;

    const int answer = ShowModal(*this);
    std::unique_ptr<TStringList> result;
    if (answer == mrOk) result = std::move(result_);
    result_.reset();
    deleteLater();
    return result;
}

void TFormConfermaLista::ListaClickCheck(QListWidgetItem* item) {
    if (adjusting_ || item == nullptr) return;
    adjusting_ = true;
    if (locked_) {
        item->setCheckState(Qt::Checked);
    } else if (singleChoice_) {
        for (int i = 0; i < Lista->count(); ++i) Lista->item(i)->setCheckState(Qt::Unchecked);
        item->setCheckState(Qt::Checked);
    }
    adjusting_ = false;
}

void TFormConfermaLista::SetAll(bool invert) {
    adjusting_ = true;
    for (int i = 0; i < Lista->count(); ++i) {
        QListWidgetItem* item = Lista->item(i);
        const bool checked = invert ? item->checkState() != Qt::Checked : true;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    adjusting_ = false;
}

void TFormConfermaLista::BtnSelezionaTuttiClick() {
    SetAll(false);
}

void TFormConfermaLista::BtnInvertiSelezioneClick() {
    SetAll(true);
}

void TFormConfermaLista::BtnConfermaClick() {
    for (int i = 0; i < Lista->count(); ++i) {
        if (Lista->item(i)->checkState() == Qt::Checked) {
            result_->AddObject(S(Lista->item(i)->text()), objects_[static_cast<std::size_t>(i)]);
        }
    }
    done(mrOk);
}

void TFormConfermaLista::BtnAnnullaClick() {
    done(mrCancel);
}

TFormConfermaLista* ConfermaLista::Create() {
    try {
        FormConfermaLista = new TFormConfermaLista();
        return FormConfermaLista;
    } catch (const Exception& e) {
        ShowErrorBox(e.Message());
        return nullptr;
    }
}
