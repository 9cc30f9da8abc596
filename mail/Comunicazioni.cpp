#include "mail/Comunicazioni.h"

#include <QMetaObject>
#include <QShowEvent>

#include "Support/Aspetto.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/Lingua.h"
#include "Support/Settings.h"
#include "Support/Traduzione.h"
#include "datastore/DataModule.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"

namespace {

constexpr std::size_t LunghezzaId = 32;

using F = TFormComunicazioni;
const TComponent<F> kComponents[] = {
    {.name = "MessaggioHtml", .kind = Field<&F::MessaggioHtml>, .stretch = 1},
    {.name = "CheckConfermaLettura",
     .kind = Field<&F::CheckConfermaLettura>,
     .caption = "Ho letto il messaggio, non mostrarmelo più"},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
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

TDataSet* Tabella() {
    if (!DC) return nullptr;
    TDataSet& t = DC->TabellaComunicazioni;
    return t.Active() ? &t : nullptr;
}

bool Letta(const std::string& id) {
    TDataSet* t = Tabella();
    if (!t || !t->Locate("IdMessaggio", Variant(id), 0)) return false;
    return t->FieldByName("Letto")->AsBoolean();
}

}  // namespace

std::string IdComunicazione(const std::string& riga) {
    const std::size_t cancelletto = riga.find('#');
    if (cancelletto == std::string::npos) return {};
    return riga.substr(0, std::min(cancelletto, LunghezzaId));
}

std::string TrovaComunicazioneNonLetta(const TStringList& righe, int inizio, int& trovata) {
    trovata = -1;
    for (int i = std::max(inizio, 0); i < righe.Count(); ++i) {
        const std::string id = IdComunicazione(righe[i]);
        if (id.empty() || Letta(id)) continue;
        trovata = i;
        return righe[i];
    }
    return {};
}

TVistaComunicazione::TVistaComunicazione(QWidget* owner) : QTextBrowser(owner) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant TVistaComunicazione::loadResource(int, const QUrl&) {
    ++RisorseRifiutate;
    return {};
}

TFormComunicazioni::TFormComunicazioni(const TStringList& righe, QWidget* owner)
    : TModalForm(owner), righe_(righe) {
    setObjectName("FormComunicazioni");
    setWindowTitle(Q("Comunicazioni"));
    BuildForm(*this, kComponents, TLayout::Column);
    QFont carattere(QStringLiteral("Arial"));
    MessaggioHtml->document()->setDefaultFont(carattere);
    MessaggioHtml->setReadOnly(true);
    BtnConferma->setDefault(true);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    resize(520, 380);
    if (TConfigurazione* cfg = GetConfigurazione()) SetupFormPlacement(*cfg, *FormPlacement, *this);
    FormCreate();
}

TFormComunicazioni::~TFormComunicazioni() = default;

void TFormComunicazioni::FormCreate() {
    SetButtonGlyph(BtnConferma, "BtnConferma", 1);
    SetButtonGlyph(BtnAnnulla, "BtnAnnulla", 1);
    if (!CurrentLanguage().empty()) ApplyLanguage(this, CurrentLanguage());
}

void TFormComunicazioni::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    FormShow();
}

void TFormComunicazioni::FormShow() {
    if (mostrata_) return;
    mostrata_ = true;
    // The first notice comes once the window is on screen.
    QMetaObject::invokeMethod(
        this, [this] { OnAfterShow(); }, Qt::QueuedConnection);
}

void TFormComunicazioni::OnAfterShow() {
    MostraProssima();
}

bool TFormComunicazioni::MostraProssima() {
    int trovata = -1;
    const std::string riga = TrovaComunicazioneNonLetta(righe_, Indice, trovata);
    if (trovata < 0) return false;
    MessaggioHtml->setHtml(Q(riga.substr(riga.find('#') + 1)));
    CheckConfermaLettura->setChecked(false);
    RigaCorrente = riga;
    Indice = trovata;
    return true;
}

void TFormComunicazioni::BtnConfermaClick() {
    const std::string id = IdComunicazione(RigaCorrente);
    TDataSet* t = Tabella();
    if (t && !id.empty()) {
        try {
            if (t->Locate("IdMessaggio", Variant(id), 0))
                t->Edit();
            else
                t->Append();
            t->FieldByName("IdMessaggio")->SetAsString(id);
            t->FieldByName("Letto")->SetAsBoolean(CheckConfermaLettura->isChecked());
            t->Post();
            DC->SalvaTabella(DC->VerificaTabellaCondivisa("Comunicazioni"), t, "Data",
                             "Comunicazioni", 1);
        } catch (const std::exception& e) {
            if (t->State() != TDataSetState::dsBrowse) t->Cancel();
            ReportCaught(e, e.what(), "BtnConfermaClick", 1);
        }
    }
    ++Indice;
    if (!MostraProssima()) done(mrOk);
}

void TFormComunicazioni::BtnAnnullaClick() {
    done(mrCancel);
}

TFormComunicazioni* Comunicazioni::Create(const TStringList& righe) {
    return SafeCreateForm<TFormComunicazioni>(righe);
}

void MostraComunicazioni(const TStringList& righe) {
    int trovata = -1;
    TrovaComunicazioneNonLetta(righe, 0, trovata);
    if (trovata < 0) return;
    TFormComunicazioni* form = Comunicazioni::Create(righe);
    if (!form) return;
    ShowModal(*form);
    delete form;
}
