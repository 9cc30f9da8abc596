// The main window's new-document commands: the run-time menus of document types and models,
// the "Nuovo" and "Modifica" drop-downs, and the wizard driven through TAutocomposizione.
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "Support/Aspetto.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/ListaDocumenti.h"
#include "datastore/Anagrafiche.h"
#include "datastore/DataModule.h"
#include "documents/ModelliDocumento.h"
#include "documents/ServizioArchivio.h"
#include "documents/wizard/InserimentoArticoli.h"
#include "documents/wizard/InserimentoCliente.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/ComandiDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "registries/DataWrapper.h"
#include "registries/DatiArticoli.h"
#include "registries/TabelleListini.h"

namespace {

// Runs a command, reporting what it raises as every command handler does.
template <class F>
void Comando(const char* nome, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), nome, 1);
    }
}

// The archive as the document list needs it: the registered one, made by the program entry.
TArchivioDocumenti& ArchivioDocumenti() {
    auto* archivio = dynamic_cast<TArchivioDocumenti*>(ArchivioRegistrato());
    if (archivio == nullptr) throw EInvalidOperation("Archivio dei documenti non disponibile");
    return *archivio;
}

// Menu commands run once the click is handled: they rebuild the menus that hold the clicked
// item, which must not go while its signal runs.
template <class F>
TMenuItem::ClickHandler Dopo(QObject* finestra, F&& f) {
    return [finestra, f = std::forward<F>(f)](TMenuItem* voce) {
        QMetaObject::invokeMethod(
            finestra, [f, voce = QPointer<TMenuItem>(voce)] { f(voce); }, Qt::QueuedConnection);
    };
}

void RimuoviVoci(QMenu* menu, std::string_view prefisso) {
    for (QAction* a : menu->actions())
        if (S(a->objectName()).starts_with(prefisso)) {
            menu->removeAction(a);
            delete a;
        }
}

// The separators and hints of the source's items on their copies, sub-menus included.
void CopiaAspetto(QMenu* sorgente, QMenu* copia) {
    copia->setToolTipsVisible(true);
    const auto da = sorgente->actions();
    const auto a = copia->actions();
    for (int i = 0; i < da.size() && i < a.size(); ++i) {
        if (da[i]->isSeparator()) a[i]->setSeparator(true);
        a[i]->setToolTip(da[i]->toolTip());
        a[i]->setEnabled(da[i]->isEnabled());
        if (da[i]->menu() != nullptr && a[i]->menu() != nullptr)
            CopiaAspetto(da[i]->menu(), a[i]->menu());
    }
}

// The drawing of the "Nuovo" and "Modifica" drop-downs: each entry 8 pixels higher and 12 wider,
// on two nested bands of the menu colours (the highlight colours when selected), the caption
// 25 pixels from the left; a separator as two nested bands.
class TStileVociDocumento : public QProxyStyle {
public:
    explicit TStileVociDocumento(const TFormAnteprimaFattura& finestra) : finestra_(finestra) {}
    QSize sizeFromContents(ContentsType tipo, const QStyleOption* opzione, const QSize& misura,
                           const QWidget* widget) const override {
        QSize s = QProxyStyle::sizeFromContents(tipo, opzione, misura, widget);
        if (tipo == CT_MenuItem) s += QSize(12, 8);
        return s;
    }
    void drawControl(ControlElement elemento, const QStyleOption* opzione, QPainter* p,
                     const QWidget* widget) const override {
        const auto* voce = qstyleoption_cast<const QStyleOptionMenuItem*>(opzione);
        if (elemento != CE_MenuItem || voce == nullptr) {
            QProxyStyle::drawControl(elemento, opzione, p, widget);
            return;
        }
        const TSchemaColori* schema = finestra_.SchemaCorrente;
        const QColor banda1 = schema ? ToQColor(schema->ColoreBordo) : QColor(0xD8, 0xD8, 0xD8);
        const QColor banda2 = schema ? ToQColor(schema->ColoreSfondo) : QColor(0xF0, 0xF0, 0xF0);
        const QColor luce1 = schema ? ToQColor(schema->ColoreRilievo) : QColor(0x9F, 0x53, 0x06);
        const QColor luce2 = schema ? ToQColor(schema->ColoreFuoco) : QColor(0xFF, 0xE0, 0xB0);
        const QRect r = voce->rect;
        p->save();
        if (voce->menuItemType == QStyleOptionMenuItem::Separator) {
            p->fillRect(r.adjusted(4, 4, -4, -4), banda1);
            p->fillRect(r.adjusted(5, 5, -5, -5), banda2);
            p->restore();
            return;
        }
        const bool scelta = voce->state & State_Selected;
        p->fillRect(
            r, scelta ? voce->palette.color(QPalette::Button) : voce->palette.window().color());
        p->fillRect(r.adjusted(2, 2, -2, -2), scelta ? luce1 : banda1);
        p->fillRect(r.adjusted(3, 3, -3, -3), scelta ? luce2 : banda2);
        p->setPen(scelta || (voce->state & State_Enabled) ? QColor(Qt::black) : QColor(Qt::gray));
        p->drawText(r.adjusted(25, 0, -4, 0), Qt::AlignVCenter | Qt::TextShowMnemonic,
                    voce->text.section('\t', 0, 0));
        if (voce->menuItemType == QStyleOptionMenuItem::SubMenu) {
            QStyleOption freccia = *opzione;
            freccia.rect = QRect(r.right() - 16, r.top(), 12, r.height());
            QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &freccia, p, widget);
        }
        p->restore();
    }

private:
    const TFormAnteprimaFattura& finestra_;
};

// Every item of the menu and of its sub-menus.
void DisabilitaVoci(QMenu* menu) {
    if (menu == nullptr) return;
    for (QAction* a : menu->actions()) {
        a->setEnabled(false);
        DisabilitaVoci(a->menu());
    }
}

// A copy of `sorgente`'s items under `voce`, named after it, separators kept.
void CopiaVoci(QObject* owner, TMenuItem* voce, QMenu* sorgente, int scarto) {
    QMenu* copia = voce->SubItems();
    ClearMenuItems(copia);
    CloneMenuItems(owner, copia, sorgente, false, scarto);
    CopiaAspetto(sorgente, copia);
}

}  // namespace

void TFormAnteprimaFattura::DisegnaVoceMenu(QMenu* menu, QAction* voce, QPainter& tela,
                                            const QRect& rettangolo, bool scelta) {
    QStyleOptionMenuItem opzione;
    opzione.initFrom(menu);
    opzione.rect = rettangolo;
    opzione.text = voce->text();
    opzione.menuItemType = voce->isSeparator() ? QStyleOptionMenuItem::Separator
                           : voce->menu()      ? QStyleOptionMenuItem::SubMenu
                                               : QStyleOptionMenuItem::Normal;
    opzione.state = QStyle::State_None;
    if (voce->isEnabled()) opzione.state |= QStyle::State_Enabled;
    if (scelta) opzione.state |= QStyle::State_Selected;
    TStileVociDocumento(*this).drawControl(QStyle::CE_MenuItem, &opzione, &tela, menu);
}

TComandiDocumento& TFormAnteprimaFattura::ComandiDocumento() {
    if (comandiDocumento_->Driver) return *comandiDocumento_;
    if (DC == nullptr) throw EInvalidOperation("Modulo dati non disponibile");
    IArchivioDocumenti* archivio = ArchivioRegistrato();
    if (archivio == nullptr) throw EInvalidOperation("Archivio dei documenti non disponibile");
    TComandiDocumento& c = *comandiDocumento_;
    c.Driver = std::make_unique<TAutocomposizione>(
        *DC, *archivio,
        TAutocomposizione::TServizi{
            [this] { ChiudiDocumento(); },
            [&c]() -> IPassoWizard* { return InserimentoCliente::Create(*c.Contesto); }});
    c.Driver->CostruisciMenuDinamici = [this] { CostruisciMenuDinamici(); };
    c.Contesto = std::make_unique<TContestoWizard>(TContestoWizard{
        *DC, c.Driver->StatoDocumento(), *archivio, nullptr,
        [](TContestoWizard& ctx) -> TPaginaWizard* { return InserimentoArticoli::Create(ctx); }});
    // The customers registry in its selection mode, as the program entry installed it; the
    // chosen customer is the registry table's current row.
    c.Contesto->selezionaCliente = []() -> std::optional<std::string> {
        if (!ServiziAnagrafiche().SelezionaCliente()) return std::nullopt;
        return DC->TabellaClienti.FieldByName("Denominazione")->AsString();
    };
    c.Contesto->selezionaArticolo = [](const std::string& listino) -> std::optional<std::string> {
        if (!TFormDatiArticoli::SelezionaArticolo(listino)) return std::nullopt;
        return DC->TabellaArticoli.FieldByName("Nome")->AsString();
    };
    c.Contesto->apriRegistroTrasporti = [this] { MostraTrasporto(this); };
    // The item page's import, through the document list of the archive the window runs on.
    if (auto* documenti = dynamic_cast<TArchivioDocumenti*>(archivio))
        c.Contesto->importaRighe = ListaDocumenti::ImportatoreRighe(this, *documenti);
    // The copy under "&Documenti" holds the model entries too: both are rebuilt.
    c.Contesto->aggiornaMenuModelli = [this] { CostruisciMenuDinamici(); };
    return c;
}

void TFormAnteprimaFattura::CostruisciMenuDocumenti() {
    comandiDocumento_ = std::make_unique<TComandiDocumento>();
    // "Da altri documenti": the document list copies the chosen documents' customer and rows
    // into the current-document tables. The archive is looked up when the command runs: the
    // program entry registers it after the window is made.
    comandiDocumento_->SelezionaDocumenti =
        [this]() -> std::optional<std::vector<TChiaveDocumento>> {
        if (DC == nullptr) throw EInvalidOperation("Modulo dati non disponibile");
        std::vector<TChiaveDocumento> chiavi;
        if (!ListaDocumenti::ImportaDocumenti(this, ArchivioDocumenti(),
                                              DC->TabellaClienteInFattura,
                                              DC->TabellaArticoliInFattura, &chiavi))
            return std::nullopt;
        return chiavi;
    };
    PopupNuovoDocumento = new TRxPopupMenu(this);
    PopupNuovoDocumento->setObjectName("PopupNuovoDocumento");
    PopupNuovoDocumento->setToolTipsVisible(true);
    PopupNuovoDocumento->addSeparator();
    PopupFatturaDaModello =
        AddMenuItem(this, PopupNuovoDocumento, "PopupFatturaDaModello", "Da modello", nullptr, 3);
    PopupFatturaDaModello->SubItems()->setToolTipsVisible(true);
    PopupDaAltriDocumenti = AddMenuItem(this, PopupNuovoDocumento, "PopupDaAltriDocumenti",
                                        "Da altri documenti", nullptr, 10);
    PopupDaAltriDocumenti->SubItems()->setToolTipsVisible(true);
    // Replicating a document belongs to the customers registry's commands.
    PopupReplicaDocumento = AddMenuItem(this, PopupNuovoDocumento, "PopupReplicaDocumento",
                                        "Replica documento", nullptr, 39);
    PopupReplicaDocumento->setEnabled(false);

    PopupModificaDocumento = new TRxPopupMenu(this);
    PopupModificaDocumento->setObjectName("PopupModificaDocumento");
    // A child made after the two menus, so it goes after them.
    auto* stile = new TStileVociDocumento(*this);
    stile->setParent(this);
    PopupNuovoDocumento->setStyle(stile);
    PopupModificaDocumento->setStyle(stile);
    PopupModifica = AddMenuItem(this, PopupModificaDocumento, "PopupModifica", "Modifica documento",
                                Dopo(this, [this](TMenuItem*) { PopupModificaClick(); }), 5);
    PopupSproteggi = AddMenuItem(this, PopupModificaDocumento, "PopupSproteggi",
                                 "Sproteggi documento", nullptr, 11);
    PopupSproteggi->setEnabled(false);
    PopupModificaDocumento->addSeparator();
    PopupChiudi = AddMenuItem(this, PopupModificaDocumento, "PopupChiudi", "Chiudi documento",
                              Dopo(this, [this](TMenuItem*) { PopupChiudiClick(); }), 6);

    // The layout's place of the wizard's entries in "&Documenti", rebuilt below.
    AddMenuItem(this, PopupDocumenti->SubItems(), "PopupAutocomposizioneDocumento",
                "&Autocomposizione Documento", nullptr, 1, 0);
    AddMenuItem(this, PopupDocumenti->SubItems(), "PopupEsportaDocumento", "Esporta Documento",
                nullptr, 44, 1);
    connect(BtnNuovo, &QAbstractButton::clicked, this, [this] { BtnNuovoClick(); });
    connect(BtnModifica, &QAbstractButton::clicked, this, [this] { BtnModificaClick(); });
    // The run-time entries come with FormCreate, once the window's texts are translated.
}

// Replaces the item `nome` of "&Documenti" (its tag and place kept; tag 0 and the top without
// one) with a new one holding a copy of `sorgente`.
TMenuItem* TFormAnteprimaFattura::RicostruisciCopiaMenu(const char* nome, const char* testo,
                                                        QMenu* sorgente, int scarto) {
    QMenu* documenti = PopupDocumenti->SubItems();
    int tag = 0;
    int posizione = 0;
    if (auto* vecchia = findChild<TMenuItem*>(nome)) {
        tag = vecchia->Tag();
        posizione = std::max<int>(0, static_cast<int>(documenti->actions().indexOf(vecchia)));
        documenti->removeAction(vecchia);
        delete vecchia;
    }
    TMenuItem* voce = AddMenuItem(this, documenti, nome, testo, nullptr, tag, posizione);
    CopiaVoci(this, voce, sorgente, scarto);
    return voce;
}

void TFormAnteprimaFattura::CostruisciMenuDinamici() {
    CostruisciMenuNuovoDocumento();
    AggiornaMenuModelli();
    CostruisciMenuStrumenti();
    PopupAutocomposizioneDocumento = RicostruisciCopiaMenu(
        "PopupAutocomposizioneDocumento", "&Autocomposizione Documento", PopupNuovoDocumento, 0);
    if (PopupEsportaStampa != nullptr)
        PopupEsportaDocumento = RicostruisciCopiaMenu("PopupEsportaDocumento", "Esporta Documento",
                                                      PopupEsportaStampa, 43);
    // Until the tables are brought up to date only the archive export may run.
    if (DC != nullptr && DC->ModalitaSoloBackup) {
        DisabilitaVoci(PopupNuovoDocumento);
        DisabilitaVoci(PopupModificaDocumento);
        for (TMenuItem* voce : {PopupAutocomposizioneDocumento, PopupEsportaDocumento}) {
            if (voce == nullptr) continue;
            DisabilitaVoci(voce->menu());
            voce->setEnabled(false);
        }
    }
}

void TFormAnteprimaFattura::CostruisciMenuNuovoDocumento() {
    QMenu* altri = PopupDaAltriDocumenti->SubItems();
    RimuoviVoci(PopupNuovoDocumento, "PopupCreaDoc_");
    RimuoviVoci(altri, "PopupDocFromDocs_");
    int i = 0;
    for (const TVoceNuovoDocumento& v : TAutocomposizione::VociNuovoDocumento()) {
        TMenuItem* voce = AddMenuItem(
            this, PopupNuovoDocumento, v.nome, v.didascalia,
            Dopo(this, [this, d = v.didascalia](TMenuItem*) { NuovoDocumentoVuoto(d); }), v.tag,
            i++);
        SetHint(voce, v.suggerimento);
    }
    i = 0;
    for (const TVoceNuovoDocumento& v : TAutocomposizione::VociDaAltriDocumenti()) {
        TMenuItem* voce = AddMenuItem(
            this, altri, v.nome, v.didascalia,
            Dopo(this, [this, d = v.didascalia](TMenuItem*) { DocumentoDaDocumenti(d); }), v.tag,
            i++);
        SetHint(voce, v.suggerimento);
        voce->setEnabled(static_cast<bool>(comandiDocumento_->SelezionaDocumenti));
    }
}

void TFormAnteprimaFattura::AggiornaMenuModelli() {
    QMenu* modelli = PopupFatturaDaModello->SubItems();
    ClearMenuItems(modelli);
    for (const std::string& nome : ElencoModelli()) {
        TMenuItem* voce = AddMenuItem(this, modelli, "", nome, nullptr, 3);
        SetHint(voce, DescrizioneModello(nome));
        AddMenuItem(this, voce->SubItems(), "", "Carica",
                    Dopo(this, [this, nome](TMenuItem*) { NuovoDocumentoDaModello(nome); }), 0);
        AddMenuItem(this, voce->SubItems(), "", "Elimina",
                    Dopo(this, [this, nome](TMenuItem*) { EliminaModello(nome); }), 0);
    }
}

void TFormAnteprimaFattura::BtnNuovoClick() {
    PopupBelowButton(BtnNuovo, PopupNuovoDocumento);
}

void TFormAnteprimaFattura::BtnModificaClick() {
    PopupBelowButton(BtnModifica, PopupModificaDocumento);
}

void TFormAnteprimaFattura::PopupNuovaDocClick(TMenuItem* voce) {
    NuovoDocumentoVuoto(S(voce->text()));
}

void TFormAnteprimaFattura::NuovoDocumentoVuoto(const std::string& descrizione) {
    Comando("NuovoDocumentoVuoto",
            [&] { ComandiDocumento().Driver->NuovoDocumentoVuoto(descrizione); });
}

void TFormAnteprimaFattura::NuovoDocumentoConDatiCorrenti(const std::string& descrizione) {
    Comando("NuovoDocumentoConDatiCorrenti",
            [&] { ComandiDocumento().Driver->NuovoDocumentoConDatiCorrenti(descrizione); });
}

void TFormAnteprimaFattura::MenuCreaDocFromDocsClick(TMenuItem* voce) {
    DocumentoDaDocumenti(S(voce->text()));
}

void TFormAnteprimaFattura::DocumentoDaDocumenti(const std::string& descrizione) {
    Comando("DocumentoDaDocumenti", [&] {
        TComandiDocumento& c = ComandiDocumento();
        if (!c.SelezionaDocumenti) return;
        const auto origine = c.SelezionaDocumenti();
        if (!origine) return;
        c.Driver->NuovoDocumentoConDati(descrizione, &*origine);
    });
}

void TFormAnteprimaFattura::NuovoDocumentoDaModello(const std::string& nome,
                                                    const TDwCliente* cliente) {
    Comando("NuovoDocumentoDaModello", [&] {
        ComandiDocumento().Driver->NuovoDocumentoDaModello(nome, [cliente](TvekMemTable& testata) {
            if (cliente) cliente->Aggiorna(testata);
        });
    });
}

void TFormAnteprimaFattura::EliminaModello(const std::string& nome) {
    Comando("EliminaModello", [&] { ComandiDocumento().Driver->EliminaModello(nome); });
}

void TFormAnteprimaFattura::PopupModificaClick() {
    ModificaDocumento();
}

void TFormAnteprimaFattura::ModificaDocumento() {
    Comando("ModificaDocumento", [&] { ComandiDocumento().Driver->ModificaDocumento(); });
}

void TFormAnteprimaFattura::PopupChiudiClick() {
    ChiudiDocumento();
}
