#include "libs/suggeria/FormSuggerimentoGiorno.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/Codec.h"

TFormSuggerimentoGiorno::TFormSuggerimentoGiorno(std::vector<std::string> tips, int first,
                                                 bool showAtStart, QWidget* parent)
    : QDialog(parent), tips_(std::move(tips)) {
    setObjectName("FormSuggerimentoGiorno");
    setWindowTitle(Q("Suggerimento del giorno"));
    auto* layout = new QVBoxLayout(this);

    LblTitolo = new QLabel(Q("Lo sapevate che..."), this);
    LblTitolo->setObjectName("LblTitolo");
    QFont bold = LblTitolo->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    LblTitolo->setFont(bold);
    layout->addWidget(LblTitolo);

    LblSuggerimento = new QLabel(this);
    LblSuggerimento->setObjectName("LblSuggerimento");
    LblSuggerimento->setWordWrap(true);
    LblSuggerimento->setTextFormat(Qt::RichText);
    LblSuggerimento->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LblSuggerimento->setMinimumSize(380, 110);
    LblSuggerimento->setFrameShape(QFrame::StyledPanel);
    LblSuggerimento->setMargin(8);
    layout->addWidget(LblSuggerimento, 1);

    LblNumero = new QLabel(this);
    LblNumero->setObjectName("LblNumero");
    layout->addWidget(LblNumero);

    ChkMostraAllAvvio = new QCheckBox(Q("Mostra i suggerimenti all'avvio"), this);
    ChkMostraAllAvvio->setObjectName("ChkMostraAllAvvio");
    ChkMostraAllAvvio->setChecked(showAtStart);
    layout->addWidget(ChkMostraAllAvvio);

    auto* buttons = new QHBoxLayout;
    BtnPrecedente = new QPushButton(Q("< Precedente"), this);
    BtnPrecedente->setObjectName("BtnPrecedente");
    BtnSuccessivo = new QPushButton(Q("Successivo >"), this);
    BtnSuccessivo->setObjectName("BtnSuccessivo");
    BtnChiudi = new QPushButton(Q("Chiudi"), this);
    BtnChiudi->setObjectName("BtnChiudi");
    BtnChiudi->setDefault(true);
    buttons->addWidget(BtnPrecedente);
    buttons->addWidget(BtnSuccessivo);
    buttons->addStretch();
    buttons->addWidget(BtnChiudi);
    layout->addLayout(buttons);

    connect(BtnPrecedente, &QPushButton::clicked, this, [this] { BtnPrecedenteClick(); });
    connect(BtnSuccessivo, &QPushButton::clicked, this, [this] { BtnSuccessivoClick(); });
    connect(BtnChiudi, &QPushButton::clicked, this, &QDialog::accept);

    const int n = static_cast<int>(tips_.size());
    corrente_ = n > 0 ? ((first % n) + n) % n : 0;
    Mostra();
}

void TFormSuggerimentoGiorno::BtnPrecedenteClick() {
    const int n = static_cast<int>(tips_.size());
    corrente_ = (corrente_ + n - 1) % n;
    Mostra();
}

void TFormSuggerimentoGiorno::BtnSuccessivoClick() {
    corrente_ = (corrente_ + 1) % static_cast<int>(tips_.size());
    Mostra();
}

bool TFormSuggerimentoGiorno::MostraAllAvvio() const {
    return ChkMostraAllAvvio->isChecked();
}

void TFormSuggerimentoGiorno::Mostra() {
    // The tips' tags (B, I, U, BR) are the rich-text label's own.
    LblSuggerimento->setText(Q(tips_[static_cast<std::size_t>(corrente_)]));
    LblNumero->setText(
        Q("Suggerimento " + std::to_string(corrente_ + 1) + " di " + std::to_string(tips_.size())));
}
