// The main window's shown document: the preview control with the style combo, the page label
// and the search box on the tool bars, showing and closing the current document, the styles of
// its type, and the print, zoom, page, search and export commands of the preview.
#include <QHBoxLayout>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>

#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/EditControls.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/RigaAcapo.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "documents/ChiaveDocumento.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/DocumentoMostrato.h"
#include "mainwindow/stampa/AnteprimaDocumento.h"
#include "mainwindow/stampa/EsportaDocumento.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "mainwindow/stampa/OpzioniEsportazione.h"
#include "mainwindow/stampa/TabellaFormati.h"
#include "mainwindow/stampa/VariabiliReport.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrint.h"
#include "platform/ui/UiService.h"

// Shows the document held in the data module's tables as report pages and runs the preview
// commands on them. VisualizzaDocumento records the key, rebuilds the style list, has the shared
// TDocumentoMostrato compute rows and totals, and lets AggiornaAnteprima turn the chosen template
// into pages. Printing and exporting reuse those prepared pages and do not read the document
// again. The enabled state of BtnModifica doubles as the flag that a document is open: showing
// sets it, closing clears it. CostruisciAnteprima must run before a document is shown, because it
// creates the preview, the style combo and the page label.
#define ZV_TRACCIA() TraceLog("AnteprimaFattura", __LINE__, "", 1)

namespace {

// The background of the alert strip (red 255, green 234, blue 234) and its text colour.
const QColor kSfondoAvviso(255, 234, 234);
const QColor kTestoAvviso(128, 0, 0);

// The current company's short name, "" without a company.
std::string AziendaCorrente() {
    // A closed or empty company table counts as no company, so callers get "" and no field is read
    // from a missing row.
    if (!DC || !DC->TabellaDitta.Active() || DC->TabellaDitta.IsEmpty()) return {};
    return DC->TabellaDitta.FieldByName("DenominazioneBreve")->AsString();
}

}  // namespace

// Without a data module only the plain report exists and Stampa stays null, which is why the
// callers test m.Stampa before they use it.
TDocumentoMostrato::TDocumentoMostrato(TDC* dc) {
    if (!dc) return;
    Cursori = std::make_unique<TCursoriReport>(*dc);
    Cursori->Registra(Report);
    Stampa = std::make_unique<TStampaDocumento>(TabelleStampaModuloDati(*dc));
    CollegaCampiAggiuntivi(*Stampa, *dc);
    TStampaDocumento* stampa = Stampa.get();
    // The callback keeps raw pointers to the data module and to Stampa, so both have to live for
    // as long as Report can ask for values.
    Report.OnGetValue = [dc, stampa](const std::string& nome, TfrValue& valore) {
        ReportGetValue(nome, valore, dc->TabellaDitta, dc->TabellaClienteInFattura,
                       stampa->ValoriReport);
    };
}

// Builds the holder on first use and then keeps it. DC is read only at that moment, so a data
// module that appears later is not picked up by a holder that already exists. The hook lets the
// print preparation fill the electronic-invoice table for the current document.
TDocumentoMostrato& TFormAnteprimaFattura::Mostrato() {
    if (!mostrato_) {
        mostrato_ = std::make_unique<TDocumentoMostrato>(DC);
        if (mostrato_->Stampa)
            mostrato_->Stampa->CompilaTabellaFe = [this] { CompilaTabellaFeAnteprima(); };
    }
    return *mostrato_;
}

TfrReport& TFormAnteprimaFattura::Report() {
    return Mostrato().Report;
}

// --- the controls

void TFormAnteprimaFattura::CostruisciAnteprima() {
    ReportPreview = MakeControl<TfrPreview>(PnlAnteprima, "ReportPreview");
    // The page number sent by the signal is ignored: the whole label is read again from the
    // preview.
    connect(ReportPreview, &TfrPreview::PageChanged, this, [this](int) { AggiornaNumeroPagina(); });

    // The format combo stands before the "Formato" button of the document tool bar.
    auto* documento = static_cast<TRigaAcapo*>(BarraPulsantiFattura->layout());
    EditStile = MakeControl<TComboBox>(BarraPulsantiFattura, "EditStile", {},
                                       "Formato di stampa del documento");
    EditStile->setMaxVisibleItems(12);
    EditStile->setMinimumContentsLength(14);
    // With this policy the width comes from the minimum contents length of 14 characters and not
    // from the longest entry, so a long style name does not stretch the tool bar.
    EditStile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    documento->insertWidget(documento->indexOf(BtnModificaReport), EditStile);
    // Only the user's choice runs the handler; choices made from code do not.
    connect(EditStile, &QComboBox::activated, this, [this](int) { EditStileChange(); });
    connect(BtnModificaReport, &QPushButton::clicked, this, [this] { BtnModificaReportClick(); });

    auto* stampa = static_cast<TRigaAcapo*>(BarraPulsantiStampa->layout());
    BtnEsportaDocumento = MakeControl<TFlatButton>(BarraPulsantiStampa, "BtnEsportaDocumento",
                                                   "Esporta", "Esporta il documento");
    BtnEsportaDocumento->setFlat(true);
    // The + 1 places the button just after the PDF one. The page label and the search box below
    // use the plain index, which puts them in front of BtnPageRight and BtnRicerca.
    stampa->insertWidget(stampa->indexOf(BtnEsportaPdf) + 1, BtnEsportaDocumento);
    EditPagina = MakeControl<TPanel>(BarraPulsantiStampa, "EditPagina");
    EditPagina->setMinimumWidth(56);
    EditPagina->SetCaption(Q("0/0"));
    stampa->insertWidget(stampa->indexOf(BtnPageRight), EditPagina);
    EditRicerca = MakeControl<TEdit>(BarraPulsantiStampa, "EditRicerca", {}, "Testo da cercare");
    EditRicerca->setMaximumWidth(140);
    stampa->insertWidget(stampa->indexOf(BtnRicerca), EditRicerca);

    PopupEsportaStampa = new QMenu(this);
    PopupEsportaStampa->setObjectName("PopupEsportaStampa");
    const std::vector<TVoceEsportazione>& voci = VociEsportazione();
    // Each action passes its position in VociEsportazione to EsportaVoce. BtnEsportaPdf passes a
    // fixed 0, so the first entry of that list has to remain the PDF export.
    for (int i = 0; i < static_cast<int>(voci.size()); ++i) {
        QAction* voce = PopupEsportaStampa->addAction(Q(voci[i].Caption));
        voce->setObjectName(QString("PopupEsporta%1").arg(i));
        voce->setData(voci[i].Tag);
        connect(voce, &QAction::triggered, this, [this, i] { EsportaVoce(i); });
    }

    PopupPercentuale = new QMenu(this);
    PopupPercentuale->setObjectName("PopupPercentuale");
    PopupPercentuale->setTitle(Q("Percentuale..."));
    struct Percentuale {
        const char* nome;
        double zoom;
    };
    // Only the zoom column decides the caption and the effect. The names are object names and do
    // not always follow the number: N1401 belongs to 500%.
    static constexpr Percentuale kPercentuali[] = {
        {"N101", 10},   {"N251", 25},   {"N501", 50},   {"N751", 75},   {"N1001", 100},
        {"N1501", 150}, {"N2001", 200}, {"N3001", 300}, {"N4001", 400}, {"N1401", 500}};
    for (const Percentuale& p : kPercentuali) {
        // The percent sign after %1 has no digit behind it, so Qt leaves it as text and 10 becomes
        // "10%".
        QAction* voce = PopupPercentuale->addAction(QString("%1%").arg(p.zoom));
        voce->setObjectName(p.nome);
        const double zoom = p.zoom;
        connect(voce, &QAction::triggered, this, [this, zoom] { ImpostaZoom(zoom); });
    }
    // Qt emits customContextMenuRequested only under this policy. A left click on the button fits
    // the page width, a right click opens the percentages. The point arrives in the button's own
    // coordinates and has to be mapped to the screen for the popup.
    BtnNormalZoom->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BtnNormalZoom, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupPercentuale->popup(BtnNormalZoom->mapToGlobal(p)); });

    PopupFormatiDiStampa = AddMenuItem(
        this, PopTabelle->SubItems(), "PopupFormatiDiStampa", "Formati di stampa predefiniti",
        [this](TMenuItem*) { PopupFormatiDiStampaClick(); }, 0);
    PopRipristinaFormati = AddMenuItem(
        this, PopTabelle->SubItems(), "PopRipristinaFormati", "Ripristina tutti i formati",
        [this](TMenuItem*) { PopRipristinaFormatiClick(); }, 0);

    connect(BtnStampa, &QPushButton::clicked, this, [this] { BtnStampaClick(); });
    connect(BtnImpostaStampa, &QPushButton::clicked, this, [this] { BtnImpostaStampaClick(); });
    connect(BtnEsportaPdf, &QPushButton::clicked, this, [this] { EsportaVoce(0); });
    connect(BtnEsportaDocumento, &QPushButton::clicked, this,
            [this] { BtnEsportaDocumentoClick(); });
    connect(BtnNormalZoom, &QPushButton::clicked, this, [this] { BtnNormalZoomClick(); });
    connect(BtnZoomIn, &QPushButton::clicked, this, [this] { BtnZoomInClick(); });
    connect(BtnZoomOut, &QPushButton::clicked, this, [this] { BtnZoomOutClick(); });
    connect(BtnPageLeft, &QPushButton::clicked, this, [this] { PopupPaginaPrecedenteClick(); });
    connect(BtnPageRight, &QPushButton::clicked, this, [this] { PopupPaginaSuccessivaClick(); });
    connect(BtnRicerca, &QPushButton::clicked, this, [this] { BtnRicercaClick(); });
    connect(EditRicerca, &QLineEdit::returnPressed, this, [this] { BtnRicercaClick(); });

    AggiornaElencoStili();
}

// --- the shown document

std::string TFormAnteprimaFattura::TipologiaCorrente() const {
    // The type is read from the invoice table and not from DocumentoCorrente, so it already
    // follows newly loaded rows before the key is updated. "FT" is the answer without a data
    // module.
    if (!DC) return "FT";
    // The leading :: reaches the free function that this method's own name hides.
    return ::TipologiaCorrente(DC->TabellaClienteInFattura);
}

void TFormAnteprimaFattura::ImpostaChiaveDocumento(TChiaveDocumento& chiave,
                                                   const std::string& tipo, int numero,
                                                   const std::string& modificatore,
                                                   const std::string& denominazione,
                                                   TDateTime data) {
    chiave.Tipologia = tipo;
    chiave.Numero = numero;
    chiave.Modificatore = modificatore;
    chiave.Denominazione = denominazione;
    chiave.Data = data;
}

// The document's rows must already be in the tables: the arguments carry only the key, while the
// type and the totals are read from TabellaClienteInFattura.
void TFormAnteprimaFattura::VisualizzaDocumento(int numero, const std::string& modificatore,
                                                const std::string& denominazione, TDateTime data) {
    ZV_TRACCIA();
    NomeFileDocumento = TDC::ComponiNomeFileDocumento(numero, modificatore, denominazione, data);
    setWindowTitle(Q(std::string(TitoloApplicazione) + "  - " + NomeFileDocumento));
    const std::string tipo = TipologiaCorrente();
    ImpostaChiaveDocumento(*DocumentoCorrente, tipo, numero, modificatore, denominazione, data);
    // Saved first because AggiornaElencoStili clears the combo. For a document of the same type
    // the position is restored: index 2 in a list of 5 comes back as 2, but in a list that now has
    // 2 entries it falls back to 0.
    const int indice = EditStile->currentIndex();
    AggiornaElencoStili();
    if (tipo != TipologiaFormati) {
        // Remembers the type whose preferred style was last selected, so that style is chosen when
        // the type changes and not again for each document, which would undo the user's choice.
        TipologiaFormati = tipo;
        EditStile->setCurrentIndex(IndiceFormatoPredefinito(tipo));
    } else {
        EditStile->setCurrentIndex(indice >= 0 && indice < EditStile->count() ? indice : 0);
    }
    // From here on DocumentoAperto() answers true.
    BtnModifica->setEnabled(true);
    // Rows and totals have to be ready before AggiornaAnteprima, because the report's callback
    // takes values from Stampa->ValoriReport while the pages are prepared.
    if (TDocumentoMostrato& m = Mostrato(); m.Stampa) {
        m.Stampa->PreparaRigheStampa();
        m.Stampa->PreparaTotaliStampa(DC->TabellaClienteInFattura);
        // The window's own copy is the one ApriModificaReport hands to the layout editor.
        ValoriReport->Assign(m.Stampa->ValoriReport);
    }
    AggiornaAnteprima();
    AggiornaNumeroPagina();
    AggiornaElencoAppunti();
    AttivaBarraScorrimento();
}

void TFormAnteprimaFattura::AggiornaAnteprima() {
    ZV_TRACCIA();
    std::string stile = S(EditStile->currentText());
    // VoceCreaNuovo is a command and not a template, so it is previewed with the default style, as
    // is an empty combo.
    if (stile.empty() || stile == VoceCreaNuovo) stile = StilePredefinito;
    const std::string azienda = AziendaCorrente();
    // Without a company only the default style exists; its folder needs no company.
    TFormatiStampa formati(SharedDir(), azienda.empty() ? std::string("_") : azienda);
    TfrReport& report = Report();
    // On failure the method leaves before it touches the preview, the zoom or the alert strip.
    if (!PreparaAnteprima(report, formati, stile, TipologiaCorrente())) return;
    // The combo returns to its first entry when the style used is not the selected one, for
    // example after VoceCreaNuovo was replaced above. Setting the index from code does not emit
    // activated, so EditStileChange does not run again.
    if (stile != S(EditStile->currentText())) EditStile->setCurrentIndex(0);
    // The preview receives a pointer into the report held by mostrato_, not into anything local to
    // this call.
    ReportPreview->SetPrepared(&report.Prepared());
    ReportPreview->Refresh();
    ReportPreview->FitPageWidth();
    if (DC)
        MostraAvviso(AvvisoScorporo(DC->TabellaClienteInFattura));
    else
        NascondiAvviso();
}

// Empties the current and the "Vecchi" tables that are open, then replaces the pages with those of
// an empty template. DocumentoCorrente keeps its last key; it is the disabled BtnModifica that
// tells the other commands nothing is open.
void TFormAnteprimaFattura::ChiudiDocumento() {
    ZV_TRACCIA();
    if (DC)
        for (TvekMemTable* t :
             {&DC->TabellaVecchioClienteInFattura, &DC->TabellaVecchiArticoliInFattura,
              &DC->TabellaClienteInFattura, &DC->TabellaArticoliInFattura})
            if (t->Active()) t->EmptyTable();
    TfrReport& report = Report();
    PreparaModelloVuoto(report, SharedDir());
    ReportPreview->SetPrepared(&report.Prepared());
    ReportPreview->Refresh();
    ReportPreview->FitPageWidth();
    BtnModifica->setEnabled(false);
    setWindowTitle(Q(TitoloApplicazione));
}

bool TFormAnteprimaFattura::DocumentoAperto() const {
    // Disabling this button, or a widget that contains it, for some other reason would make
    // exports and style changes behave as if no document were open.
    return BtnModifica->isEnabled();
}

void TFormAnteprimaFattura::MostraAvviso(const std::string& testo) {
    QPalette colori = PnlAvviso->palette();
    // An empty text means no alert: the strip is hidden and takes its colours from the window's
    // palette again, so a later theme change is not mixed with the alert colours.
    if (testo.empty()) {
        PnlAvviso->hide();
        colori.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        colori.setColor(QPalette::Window, palette().color(QPalette::Button));
        PnlAvviso->setPalette(colori);
        LblAvviso->setPalette(colori);
        return;
    }
    colori.setColor(QPalette::WindowText, kTestoAvviso);
    colori.setColor(QPalette::Window, kSfondoAvviso);
    // Without this flag an ordinary Qt widget need not paint its own Window colour, and the alert
    // background might not appear.
    PnlAvviso->setAutoFillBackground(true);
    PnlAvviso->setPalette(colori);
    LblAvviso->setPalette(colori);
    QFont grassetto = LblAvviso->font();
    grassetto.setBold(true);
    LblAvviso->setFont(grassetto);
    SetCaption(LblAvviso, testo);
    PnlAvviso->show();
}

void TFormAnteprimaFattura::NascondiAvviso() {
    MostraAvviso({});
}

void TFormAnteprimaFattura::AggiornaNumeroPagina() {
    EditPagina->SetCaption(Q(ReportPreview->PageLabel()));
}

void TFormAnteprimaFattura::AttivaBarraScorrimento() {
    QScrollBar* barra = ReportPreview->verticalScrollBar();
    // A hidden window, or a bar that is hidden or disabled, leaves the focus where it was.
    if (isVisible() && barra->isVisible() && barra->isEnabled()) barra->setFocus();
}

// Follows the same path as a choice made by the user, which changing the combo's index from code
// does not start.
void TFormAnteprimaFattura::RicaricaAnteprima() {
    EditStileChange();
}

// --- styles

TFormatiStampa TFormAnteprimaFattura::FormatiAzienda() const {
    const std::string azienda = AziendaCorrente();
    return TFormatiStampa(SharedDir(), azienda.empty() ? std::string("_") : azienda);
}

std::string TFormAnteprimaFattura::FileFormatoStampa(const std::string& stile,
                                                     const std::string& tipo) const {
    // The default style lives in the shared "Default" folder, whatever the company. Type, style
    // and extension are joined with dots, so a template of type FT begins with "FT." there. Other
    // styles are resolved in the company's own folder.
    if (stile == StilePredefinito)
        return ConSeparatore(SharedSubDir("Default")) + tipo + "." + stile + ".frf";
    return TFormatiStampa(SharedDir(), AziendaCorrente()).FileFormatoStampa(stile, tipo);
}

void TFormAnteprimaFattura::AggiornaElencoStili() {
    std::vector<std::string> voci{StilePredefinito};
    const std::string azienda = AziendaCorrente();
    if (!azienda.empty()) {
        // If the constructor or VociStile throws, the assignment has not taken place and voci
        // still holds just the default style, which the handler completes.
        try {
            // This replaces the whole list, so VociStile has to supply the final "create new"
            // entry too: EditStileChange treats the last position as that command.
            voci = TFormatiStampa(SharedDir(), azienda).VociStile(TipologiaCorrente());
        } catch (const ENomeFileNonValido&) {
            // A company whose name cannot be a folder has no styles of its own.
            voci.emplace_back(VoceCreaNuovo);
        }
    } else {
        voci.emplace_back(VoceCreaNuovo);
    }
    // Signals stay blocked while the list is emptied and refilled, so no slot sees the states in
    // between. The old selection is lost and Qt selects the first item added, so a caller that
    // wants to keep the choice must save the index beforehand.
    const QSignalBlocker blocco(EditStile);
    EditStile->clear();
    for (const std::string& v : voci) EditStile->addItem(Q(v));
}

int TFormAnteprimaFattura::IndiceFormatoPredefinito(const std::string& tipo) const {
    std::vector<std::string> voci;
    // The entries are taken from the combo so that the result is a position in the list as shown.
    // The combo must therefore be filled for this type before the call.
    for (int i = 0; i < EditStile->count(); ++i) voci.push_back(S(EditStile->itemText(i)));
    TConfigurazione* cfg = GetConfigurazione();
    // The setting is stored per type: for FT the key is "FormatoStampaFT". The free function below
    // weighs it against the formats table.
    const std::string impostato =
        cfg ? cfg->ReadString("FormatiStampa", "FormatoStampa" + tipo, "") : std::string();
    TDataSet* formati = DC && DC->TabellaFormati.Active() ? &DC->TabellaFormati : nullptr;
    return ::IndiceFormatoPredefinito(voci, formati, tipo, impostato);
}

void TFormAnteprimaFattura::EditStileChange() {
    ZV_TRACCIA();
    // While ModificaFormato runs below, the editor can select a style through SelezionaStile,
    // which calls this method again. The flag makes that nested call return at once.
    if (CambioStileInCorso) return;
    // The last position is the "create new" command, recognised by its place and not by its text.
    if (EditStile->count() > 0 && EditStile->currentIndex() == EditStile->count() - 1) {
        if (!CreaNuovoFormato) {
            MsgInfo("MsgInfo.NewReportLater",
                    "La creazione di nuovi formati di stampa sarà disponibile in una prossima "
                    "versione.");
            return;
        }
        const std::string nuovo = CreaNuovoFormato(TipologiaCorrente());
        // An empty name means that no format was created, so neither the editor nor the list is
        // touched.
        if (nuovo.empty()) return;
        CambioStileInCorso = true;
        if (ModificaFormato) ModificaFormato(nuovo);
        // The list must be rebuilt before findText, which could not find the new style in the old
        // entries and would return -1.
        AggiornaElencoStili();
        CambioStileInCorso = false;
        const int trovato = EditStile->findText(Q(nuovo));
        if (trovato >= 0) EditStile->setCurrentIndex(trovato);
        return;
    }
    // Without an open document the choice just stays in the combo. VisualizzaDocumento keeps it if
    // the next document has the same type as the last one shown.
    if (!DocumentoAperto()) return;
    const std::string stile = S(EditStile->currentText());
    const std::string tipo = TipologiaCorrente();
    try {
        // Loading the template first means that one which cannot be opened is reported here,
        // before the document is read again.
        Report().LoadFromFile(FileFormatoStampa(stile, tipo));
    } catch (const EFOpenError& e) {
        ReportCaught(e, "Impossibile trovare il file di report della fattura.", "EditStileChange",
                     1);
        return;
    }
    // A copy is needed because reopening ends in ImpostaChiaveDocumento, which writes to
    // DocumentoCorrente, while VisualizzaDocumento takes its strings by reference.
    const TChiaveDocumento chiave = *DocumentoCorrente;
    // Three ways to show the document again, in order of preference: the installed callback, the
    // archive, and last the rows still in the tables.
    if (RiapriDocumento) {
        RiapriDocumento(chiave);
    } else if (ArchivioRegistrato()) {
        // Read again from its file, so the preview shows the document as saved and not what
        // the tables hold by now.
        RipristinaDocumentoMostrato();
    } else {
        VisualizzaDocumento(chiave.Numero, chiave.Modificatore, chiave.Denominazione, chiave.Data);
    }
}

void TFormAnteprimaFattura::BtnModificaReportClick() {
    ZV_TRACCIA();
    if (!FormatoModificabile(EditStile->currentIndex())) {
        EditStile->setFocus();
        return;
    }
    if (!ModificaFormato) {
        MsgInfo("MsgInfo.ReportEditorLater",
                "La modifica dei formati di stampa sarà disponibile in una prossima versione.");
        return;
    }
    ModificaFormato(S(EditStile->currentText()));
    // Runs once the editor has returned, whatever was changed there, so the pages are built again
    // from the template file.
    RicaricaAnteprima();
}

void TFormAnteprimaFattura::PopupFormatiDiStampaClick() {
    ZV_TRACCIA();
    if (!DC) return;
    TabellaFormati::Mostra(*DC);
    // The next shown document selects its type's preferred style again.
    TipologiaFormati.clear();
}

void TFormAnteprimaFattura::PopRipristinaFormatiClick() {
    ZV_TRACCIA();
    RipristinaFormati(AppDir(), SharedDir());
}

// --- zoom, pages, search, printing

void TFormAnteprimaFattura::ImpostaZoom(double percentuale) {
    ReportPreview->SetZoom(percentuale);
}

void TFormAnteprimaFattura::BtnZoomInClick() {
    ImpostaZoom(ZoomAvanti(ReportPreview->Zoom()));
}

void TFormAnteprimaFattura::BtnZoomOutClick() {
    ImpostaZoom(ZoomIndietro(ReportPreview->Zoom()));
}

void TFormAnteprimaFattura::BtnNormalZoomClick() {
    // The "normal" zoom is the page width, the same fit that AggiornaAnteprima applies, and not
    // 100%.
    ReportPreview->FitPageWidth();
}

void TFormAnteprimaFattura::PopupPaginaPrecedenteClick() {
    ReportPreview->PrevPage();
    AggiornaNumeroPagina();
}

void TFormAnteprimaFattura::PopupPaginaSuccessivaClick() {
    ReportPreview->NextPage();
    AggiornaNumeroPagina();
}

void TFormAnteprimaFattura::BtnRicercaClick() {
    ReportPreview->Find(S(EditRicerca->text()), false, false);
    // A match may lie on another page, so the label is read again.
    AggiornaNumeroPagina();
}

void TFormAnteprimaFattura::BtnStampaClick() {
    ZV_TRACCIA();
    try {
        // The printer is created on first use and then kept. BtnImpostaStampaClick works on the
        // same object, so the setup chosen there is the one the next print starts from.
        if (!stampante_) stampante_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        PrintWithDialog(Report().Prepared(), *stampante_, this);
    } catch (const std::exception& e) {
        ReportCaught(e, "Impossibile stampare la fattura.", "PulsanteStampaClick", 1);
    }
}

void TFormAnteprimaFattura::BtnImpostaStampaClick() {
    ZV_TRACCIA();
    if (!stampante_) stampante_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    ShowPrinterSetup(*stampante_, this);
}

// --- export

void TFormAnteprimaFattura::BtnEsportaDocumentoClick() {
    // geometry() is relative to the button's parent, so the tool bar and not the button does the
    // mapping to the screen.
    PopupEsportaStampa->popup(
        BarraPulsantiStampa->mapToGlobal(BtnEsportaDocumento->geometry().topLeft()));
}

std::string TFormAnteprimaFattura::NomeDocumentoCorrente() const {
    const TChiaveDocumento& k = *DocumentoCorrente;
    return ::NomeDocumentoCorrente(DescrizioneTipologia(k.Tipologia), k.Numero, k.Modificatore,
                                   k.Denominazione, k.Data);
}

std::unique_ptr<TFormExportOptions> TFormAnteprimaFattura::FormOpzioniEsportazione(
    const std::string& filtro) {
    std::unique_ptr<TFormExportOptions> dialogo;
    // A filter without options gives null, and EsportaVoce then exports with no options object.
    switch (DialogoOpzioni(filtro)) {
        case TDialogoOpzioni::Nessuno:
            return nullptr;
        case TDialogoOpzioni::Xls:
            dialogo.reset(SafeCreateForm<TFormXlsExportOptions>(this));
            break;
        case TDialogoOpzioni::Html:
            dialogo.reset(SafeCreateForm<TFormHtmlExportOptions>(this));
            break;
        default:
            dialogo.reset(SafeCreateForm<TFormExportOptions>(this));
            break;
    }
    if (!dialogo) return nullptr;
    const TDialogoOpzioni tipo = DialogoOpzioni(filtro);
    if (tipo == TDialogoOpzioni::BaseSenzaScale || tipo == TDialogoOpzioni::BaseSoloTesto) {
        dialogo->EditScalaX->setEnabled(false);
        dialogo->EditScalaY->setEnabled(false);
    }
    // Text-only output is the narrower case: the scales are already locked above, and the images
    // box is also cleared, because a disabled check box keeps its state and would still count as
    // checked.
    if (tipo == TDialogoOpzioni::BaseSoloTesto) {
        dialogo->ChkEsportaImmagini->setChecked(false);
        dialogo->ChkEsportaImmagini->setEnabled(false);
    }
    return dialogo;
}

void TFormAnteprimaFattura::EsportaVoce(int indice) {
    ZV_TRACCIA();
    const std::vector<TVoceEsportazione>& voci = VociEsportazione();
    if (indice < 0 || indice >= static_cast<int>(voci.size()) || !DocumentoAperto()) return;
    const TVoceEsportazione& voce = voci[indice];
    const bool immagini = voce.Tipo == TTipoEsportazione::Immagini;
    // The setting matters only until the first accepted save. After that the folder follows the
    // user's last choice, which the XML export shares.
    if (CartellaEsportazione.empty()) {
        // The program folder is not writable here: the user's documents stand in for it.
        TConfigurazione* cfg = GetConfigurazione();
        const std::string impostata = cfg ? cfg->ReadString("Percorsi", "Export", "") : "";
        CartellaEsportazione = ::CartellaEsportazione(impostata, DocumentsDir());
    }
    FileDialogRequest richiesta;
    richiesta.title = "Esporta documento";
    richiesta.filter = voce.FiltroDialogo;
    richiesta.initialDir = CartellaEsportazione;
    richiesta.fileName = immagini ? NomeFileDocumento : NomeDocumentoCorrente();
    // The extensions in the list begin with a dot that the dialog request does not take: ".pdf"
    // becomes "pdf". An empty extension would make substr throw.
    richiesta.defaultExt = std::string(voce.Estensione).substr(1);
    // Filters are counted from 1, and starting at 1 means a plain export unless the dialog reports
    // another choice.
    int filtroScelto = 1;
    richiesta.chosenFilter = &filtroScelto;
    const std::optional<std::string> scelto = Ui().SaveFile(richiesta);
    if (!scelto || scelto->empty()) return;
    const std::string percorso = WithDefaultExt(*scelto, voce.Estensione);
    CartellaEsportazione = ExtractFilePath(percorso);
    // "Opzioni avanzate" is the second entry of the filters that have it; cancelling the
    // options dialog exports with the defaults.
    std::unique_ptr<TfrExportOptions> opzioni;
    // FormOpzioniEsportazione may still return null here, and opzioni then stays null as it does
    // for the first filter.
    if (filtroScelto == 2)
        if (std::unique_ptr<TFormExportOptions> dialogo = FormOpzioniEsportazione(voce.Filtro))
            opzioni = TFormExportOptions::MostraOpzioni(dialogo.get());
    try {
        // The shown pages are the document prepared from its current tables: they are
        // exported as they stand.
        EsportaDocumento(Report().Prepared(), voce.Tipo, percorso, opzioni.get());
    } catch (const std::exception& e) {
        ReportCaught(e, "Impossibile esportare il documento.", "EsportaAnteprima", 1);
    }
}
