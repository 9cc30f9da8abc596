// The notes pane of the main window: the notes of TabellaAppunti and the shown document's own
// note (in its row of the document index), the editor below the list, sorting and clean-up,
// and the alarms of the notes due today.
//
// Unlike the design, a rebuild of the list disarms the alarms armed before (one due moment
// fires once), a moment already past is never armed (not for the next day either), a note is
// found by its row rather than by its title, the document's note is listed only while a
// document is shown, and choosing a note of the table unchecks "Associa al documento".
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "Support/Allarme.h"
#include "Support/Aspetto.h"
#include "Support/DateHelpers.h"
#include "Support/ErrorReport.h"
#include "Support/Log.h"
#include "Support/LogViewer.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/StringHelpers.h"
#include "datastore/DataModule.h"
#include "documents/ChiaveDocumento.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/Promemoria.h"
#include "mainwindow/SelezioneData.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

// The priority colours: green, yellow, red.
const QColor kColoriPriorita[] = {QColor(0, 160, 0), QColor(240, 200, 0), QColor(220, 0, 0)};

// Images 0-2: a note of the table; 3-5: the document's note (a square with a folded corner).
QIcon ImmagineAppunto(int indice) {
    // The pixmap starts transparent, so an index outside 0-5, such as the -1 of a note without
    // priority, gives an empty icon of the same size as the drawn ones.
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    if (indice < 0 || indice > 5) return QIcon(p);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both groups of images share the three colours: index 4 gives 4 % 3 = 1, yellow, and is drawn
    // as a square because it is not below 3.
    const QColor colore = kColoriPriorita[indice % 3];
    painter.setBrush(colore);
    painter.setPen(colore.darker(150));
    if (indice < 3) {
        painter.drawEllipse(1, 1, 12, 12);
    } else {
        painter.drawRect(1, 1, 12, 12);
        painter.setBrush(Qt::white);
        painter.drawPolygon(QPolygon({QPoint(8, 1), QPoint(13, 1), QPoint(13, 6)}));
    }
    return QIcon(p);
}

// Draws one entry of the priority combo box. The index goes straight into the colour table, so it
// must be 0, 1 or 2; unlike ImmagineAppunto, there is no range check here.
QIcon QuadratoPriorita(int indice) {
    QPixmap p(16, 12);
    p.fill(Qt::white);
    QPainter painter(&p);
    painter.fillRect(p.rect().adjusted(2, 2, -2, -2), kColoriPriorita[indice]);
    return QIcon(p);
}

// Pads on the left with a zero, so 7 becomes "07" and fills both digit places of the editor's
// masks.
std::string DueCifre(int n) {
    return PadLeft(std::to_string(n), 2, "0");
}

// Gives hours and minutes with a dot between them, the form the "99.99" masks expect: five past
// nine is "09.05". Seconds are dropped.
std::string TestoOra(TDateTime ora) {
    int h, m, s, ms;
    DecodeTime(ora, h, m, s, ms);
    return DueCifre(h) + "." + DueCifre(m);
}

}  // namespace

// Takes the time from Orologio when one is set and from the system otherwise. The due-date
// defaults, the choice of alarms to arm and the alarms themselves all go through here, so they
// agree on what "now" is.
TDateTime TFormAnteprimaFattura::Adesso() const {
    return Orologio ? Orologio() : Now();
}

// Builds title bar, list and editor from top to bottom, then connects the signals. PannelloAppunti
// and PopAppuntiNote must already exist, and AggiornaElencoAppunti may run only after this, since
// it uses ElencoAppunti and the edit controls.
void TFormAnteprimaFattura::CostruisciAppunti() {
    auto* colonna = new QVBoxLayout(PannelloAppunti);
    colonna->setContentsMargins(2, 2, 2, 2);
    PnlTitoloAppunti = MakeControl<TPanel>(PannelloAppunti, "PnlTitoloAppunti");
    auto* titolo = new QHBoxLayout(PnlTitoloAppunti);
    titolo->setContentsMargins(4, 2, 2, 2);
    auto* caption = MakeControl<TLabel>(PnlTitoloAppunti, "LblTitoloAppunti", " Appunti e note");
    QFont grassetto = caption->font();
    grassetto.setBold(true);
    caption->setFont(grassetto);
    BtnOrdinaAppunti = MakeControl<TSpeedButton>(PnlTitoloAppunti, "BtnOrdinaAppunti", "Ordina");
    BtnOrdinaAppunti->setPopupMode(QToolButton::InstantPopup);
    PopupOrdinaAppunti = new QMenu(BtnOrdinaAppunti);
    PopupOrdinaAppunti->setObjectName("PopupOrdinaAppunti");
    struct Ordine {
        const char* nome;
        const char* caption;
        const char* campi;
    };
    for (const Ordine& o : {Ordine{"PopDescrizione", "Per Descrizione", "Appunto"},
                            Ordine{"PopImportanza", "Per Importanza", "Priorita"},
                            Ordine{"PopData", "Per Data", "DataScadenza"},
                            Ordine{"PopDataOra", "Per Data e Ora", "DataScadenza;OraScadenza"}}) {
        // The lambda captures its own copy of the field list, because o lives only as long as the
        // loop.
        const std::string campi = o.campi;
        AddMenuItem(
            this, PopupOrdinaAppunti, o.nome, o.caption,
            [this, campi](TMenuItem*) { OrdinaAppunti(campi); }, 0);
    }
    BtnOrdinaAppunti->setMenu(PopupOrdinaAppunti);
    BtnChiudiNote = MakeControl<TSpeedButton>(PnlTitoloAppunti, "BtnChiudiNote", "x", "Chiude");
    connect(BtnChiudiNote, &QToolButton::clicked, this, [this] { BtnChiudiNoteClick(); });
    titolo->addWidget(caption, 1);
    titolo->addWidget(BtnOrdinaAppunti);
    titolo->addWidget(BtnChiudiNote);
    colonna->addWidget(PnlTitoloAppunti);

    ElencoAppunti = MakeControl<TAHListBox>(PannelloAppunti, "ElencoAppunti");
    ElencoAppunti->setIconSize(QSize(14, 14));
    // Two signals lead to the same handler: moving with the keyboard changes the row without a
    // click, and clicking the row that is already current does not change the row. The handler
    // only reloads the editor, so running it twice does no harm.
    connect(ElencoAppunti, &QListWidget::itemClicked, this, [this] { ElencoAppuntiClick(); });
    connect(ElencoAppunti, &QListWidget::currentRowChanged, this, [this] { ElencoAppuntiClick(); });
    connect(ElencoAppunti, &QListWidget::itemDoubleClicked, this,
            [this] { ElencoAppuntiDblClick(); });
    colonna->addWidget(ElencoAppunti, 1);

    PnlAppunti = MakeControl<TPanel>(PannelloAppunti, "PnlAppunti");
    auto* editor = new QGridLayout(PnlAppunti);
    editor->setContentsMargins(2, 2, 2, 2);
    EditS_Appunto = MakeControl<TEdit>(PnlAppunti, "EditS_Appunto");
    EditS_Appunto->setMaxLength(128);
    EditI_Priorita = MakeControl<TComboBox>(PnlAppunti, "EditI_Priorita");
    for (int i = 0; i < 3; ++i)
        EditI_Priorita->addItem(QuadratoPriorita(i), QString::number(i + 1));
    // No priority is chosen at the start. Index -1 stands for "none" throughout this pane, while 0
    // to 2 are shown to the user as 1 to 3.
    EditI_Priorita->setCurrentIndex(-1);
    EditS_MemoAppunto = MakeControl<TMemo>(PnlAppunti, "EditS_MemoAppunto");
    EditS_MemoAppunto->setMaximumHeight(80);
    EditB_Allarme = MakeControl<TCheckBox>(PnlAppunti, "EditB_Allarme", "Allarme");
    EditS_DataScadenza = MakeControl<TEdit>(PnlAppunti, "EditS_DataScadenza");
    // The mask only forces digits into their places. A text such as 45/13/2024 can still be typed,
    // which is why VerificaDatiAppunto checks date and times before saving.
    EditS_DataScadenza->setInputMask("99/99/9999;_");
    BtnScegliData = MakeControl<TFlatButton>(PnlAppunti, "BtnScegliData", "...", "Scegli data");
    EditS_OraScadenza = MakeControl<TEdit>(PnlAppunti, "EditS_OraScadenza");
    EditS_OraScadenza->setInputMask("99.99;_");
    EditS_Preavviso = MakeControl<TEdit>(PnlAppunti, "EditS_Preavviso");
    EditS_Preavviso->setInputMask("99.99;_");
    EditB_Specifico = MakeControl<TCheckBox>(PnlAppunti, "EditB_Specifico", "Associa al documento");
    BtnAggiungiAppunto = MakeControl<TFlatButton>(PnlAppunti, "BtnAggiungiAppunto", "Aggiungi",
                                                  "Aggiunge una nuova nota alla lista appunti.");
    BtnModificaAppunto = MakeControl<TFlatButton>(PnlAppunti, "BtnModificaAppunto", "Modifica",
                                                  "Modifica la nota correntemente selezionata.");
    BtnEliminaAppunto =
        MakeControl<TFlatButton>(PnlAppunti, "BtnEliminaAppunto", "Elimina",
                                 "Elimina la nota correntemente selezionata dagli appunti.");
    BtnSvuotaAppunti = MakeControl<TFlatButton>(PnlAppunti, "BtnSvuotaAppunti", "Svuota",
                                                "Elimina le note più vecchie dagli appunti.");
    // This menu is not attached to its button, unlike the sort menu; BtnSvuotaAppuntiClick opens
    // it.
    PopupSvuotaAppunti = new QMenu(this);
    PopupSvuotaAppunti->setObjectName("PopupSvuotaAppunti");
    AddMenuItem(
        this, PopupSvuotaAppunti, "PopEliminaTutti", "Elimina tutti gli appunti",
        [this](TMenuItem*) { PopEliminaTuttiClick(); }, 0);
    AddMenuItem(
        this, PopupSvuotaAppunti, "PopEliminaVecchi", "Elimina appunti più vecchi",
        [this](TMenuItem*) { PopEliminaVecchiClick(); }, 0);

    int r = 0;
    editor->addWidget(MakeControl<TLabel>(PnlAppunti, "LblAppunto", "Titolo"), r, 0);
    editor->addWidget(EditS_Appunto, r, 1, 1, 2);
    editor->addWidget(EditI_Priorita, r++, 3);
    editor->addWidget(EditS_MemoAppunto, r++, 0, 1, 4);
    editor->addWidget(EditB_Allarme, r, 0);
    editor->addWidget(EditS_DataScadenza, r, 1);
    editor->addWidget(BtnScegliData, r, 2);
    editor->addWidget(EditS_OraScadenza, r++, 3);
    editor->addWidget(MakeControl<TLabel>(PnlAppunti, "LblPreavviso", "Preavviso"), r, 0);
    editor->addWidget(EditS_Preavviso, r, 1);
    editor->addWidget(EditB_Specifico, r++, 2, 1, 2);
    auto* pulsanti = new QHBoxLayout;
    for (QWidget* b : {BtnAggiungiAppunto, BtnModificaAppunto, BtnEliminaAppunto, BtnSvuotaAppunti})
        pulsanti->addWidget(b);
    editor->addLayout(pulsanti, r, 0, 1, 4);
    colonna->addWidget(PnlAppunti);

    // The alarm box starts unticked, so the fields that depend on it start disabled. From then on
    // EditB_AllarmeClick switches them.
    for (QWidget* w :
         {static_cast<QWidget*>(EditS_DataScadenza), static_cast<QWidget*>(EditS_OraScadenza),
          static_cast<QWidget*>(EditS_Preavviso), static_cast<QWidget*>(BtnScegliData)})
        w->setEnabled(false);
    connect(BtnAggiungiAppunto, &QPushButton::clicked, this, [this] { BtnAggiungiAppuntoClick(); });
    connect(BtnModificaAppunto, &QPushButton::clicked, this, [this] { BtnModificaAppuntoClick(); });
    connect(BtnEliminaAppunto, &QPushButton::clicked, this, [this] { BtnEliminaAppuntoClick(); });
    connect(BtnSvuotaAppunti, &QPushButton::clicked, this, [this] { BtnSvuotaAppuntiClick(); });
    connect(BtnScegliData, &QPushButton::clicked, this, [this] { BtnScegliDataClick(); });
    // The signal is clicked, which setChecked does not emit. Code that ticks or unticks these
    // boxes must therefore call the handler itself, as MostraAppuntoSelezionato does.
    connect(EditB_Allarme, &QCheckBox::clicked, this, [this] { EditB_AllarmeClick(); });
    connect(EditB_Specifico, &QCheckBox::clicked, this, [this] { EditB_SpecificoClick(); });
    PopAppuntiNote->setCheckable(true);
    PopAppuntiNote->setChecked(true);
    // isVisibleTo asks whether the panel would show if the form were shown, so the toggle also
    // works while the form itself is hidden.
    PopAppuntiNote->SetOnClick(
        [this](TMenuItem*) { MostraPannelloAppunti(!PannelloAppunti->isVisibleTo(this)); });
}

// The order of the tests matters: the row is read only once the data module exists, a document is
// open and the table is active and not empty. The answer concerns the current row of
// TabellaFatture, which must be the row of the shown document. An empty title counts as no note.
bool TFormAnteprimaFattura::DocumentoConNota() const {
    return DC && DocumentoAperto() && DC->TabellaFatture.Active() &&
           !DC->TabellaFatture.IsEmpty() &&
           !DC->TabellaFatture.FieldByName("Appunto")->AsString().empty();
}

void TFormAnteprimaFattura::AggiornaElencoAppunti() {
    TraceLog("AnteprimaFattura", __LINE__, "", 1);
    // The alarms of the last rebuild go first, so one due moment fires once.
    allarmi_.clear();
    // Without the block, emptying and refilling the list could run MostraAppuntoSelezionato in the
    // middle of the loop. That method moves the cursor of TabellaAppunti, the same cursor this
    // loop walks with.
    ElencoAppunti->blockSignals(true);
    ElencoAppunti->clear();
    indiciImmagini_.clear();
    if (DC && DC->TabellaAppunti.Active()) {
        TDataSet& t = DC->TabellaAppunti;
        for (t.First(); !t.Eof(); t.Next()) {
            // A null priority becomes -1, which ImmagineAppunto turns into an empty icon.
            const int priorita =
                t.FieldByName("Priorita")->IsNull() ? -1 : t.FieldByName("Priorita")->AsInteger();
            auto* riga = new QListWidgetItem(ImmagineAppunto(priorita),
                                             Q(t.FieldByName("Appunto")->AsString()));
            // The row keeps its record, so two notes of one title stay apart.
            riga->setData(Qt::UserRole, t.RecNo());
            ElencoAppunti->addItem(riga);
            indiciImmagini_.push_back(priorita);
            if (t.FieldByName("Allarme")->AsBoolean()) {
                // CreaAllarme reads the record the cursor stands on, so it has to be called inside
                // the loop. The first call is for the due time itself, the second for the advance
                // notice.
                CreaAllarme(0, 0);
                CreaAllarme(t.FieldByName("OrePreavviso")->AsInteger(),
                            t.FieldByName("MinutiPreavviso")->AsInteger());
            }
        }
    }
    if (DocumentoConNota()) {
        TDataSet& f = DC->TabellaFatture;
        const int priorita =
            f.FieldByName("Priorita")->IsNull() ? -1 : f.FieldByName("Priorita")->AsInteger();
        // Shifts priorities 0-2 to the images 3-5 of the document's note; a missing priority stays
        // -1 instead of becoming 2, the red circle of a table note.
        const int indice = priorita < 0 ? -1 : priorita + 3;
        auto* riga =
            new QListWidgetItem(ImmagineAppunto(indice), Q(f.FieldByName("Appunto")->AsString()));
        // Record numbers of the table are above zero, so -1 marks the document's row. The other
        // methods tell the two kinds of note apart by this sign alone.
        riga->setData(Qt::UserRole, -1);
        ElencoAppunti->addItem(riga);
        // Kept in step with the list: one entry for each row, in the same order.
        indiciImmagini_.push_back(indice);
    }
    ElencoAppunti->blockSignals(false);
    // The signals were blocked, so the editor has not followed the rebuild. The new list has no
    // current row, and this call empties the title, memo, priority and alarm fields.
    MostraAppuntoSelezionato();
}

void TFormAnteprimaFattura::MostraAppuntoSelezionato() {
    QListWidgetItem* riga = ElencoAppunti->currentItem();
    // A row can be current without being selected; that counts as no choice.
    if (!riga || !ElencoAppunti->currentItem()->isSelected()) riga = nullptr;
    if (!riga || !DC) {
        EditS_Appunto->clear();
        EditS_MemoAppunto->clear();
        EditI_Priorita->setCurrentIndex(-1);
        EditS_DataScadenza->clear();
        EditS_OraScadenza->clear();
        EditS_Preavviso->clear();
        EditB_Allarme->setChecked(false);
        return;
    }
    const int record = riga->data(Qt::UserRole).toInt();
    if (record > 0) {
        TDataSet& t = DC->TabellaAppunti;
        // Moves the table to the chosen note. The stored number holds only while the records keep
        // their places, so whatever adds, deletes or sorts records must rebuild the list
        // afterwards.
        t.SetRecNo(record);
        EditS_Appunto->setText(Q(t.FieldByName("Appunto")->AsString()));
        EditS_MemoAppunto->setPlainText(Q(t.FieldByName("MemoAppunto")->AsString()));
        EditI_Priorita->setCurrentIndex(
            t.FieldByName("Priorita")->IsNull() ? -1 : t.FieldByName("Priorita")->AsInteger());
        EditS_DataScadenza->setText(Q(t.FieldByName("DataScadenza")->AsString()));
        EditS_OraScadenza->setText(Q(TestoOra(t.FieldByName("OraScadenza")->AsDateTime())));
        // One hour and five minutes of notice are stored as two integers, 1 and 5, and shown as
        // "01.05".
        EditS_Preavviso->setText(Q(DueCifre(t.FieldByName("OrePreavviso")->AsInteger()) + "." +
                                   DueCifre(t.FieldByName("MinutiPreavviso")->AsInteger())));
        EditB_Allarme->setChecked(t.FieldByName("Allarme")->AsBoolean());
        // A note of the table is never the document's: a later modify must not go there.
        if (EditB_Specifico->isChecked()) {
            EditB_Specifico->setChecked(false);
            EditB_SpecificoClick();
        }
        // setChecked does not run the click handler, so the date and time fields are enabled or
        // disabled here to suit the note just loaded.
        EditB_AllarmeClick();
        return;
    }
    // Reached only for the row marked -1. Title, memo and priority come from the current row of
    // TabellaFatture, with no search for the document.
    TDataSet& f = DC->TabellaFatture;
    EditS_Appunto->setText(Q(f.FieldByName("Appunto")->AsString()));
    EditS_MemoAppunto->setPlainText(Q(f.FieldByName("MemoAppunto")->AsString()));
    EditI_Priorita->setCurrentIndex(
        f.FieldByName("Priorita")->IsNull() ? -1 : f.FieldByName("Priorita")->AsInteger());
    // Ticking the box sends a later save to the document's note. The handler then disables the
    // alarm controls.
    EditB_Specifico->setChecked(true);
    EditB_SpecificoClick();
}

void TFormAnteprimaFattura::ElencoAppuntiClick() {
    MostraAppuntoSelezionato();
}

// The reminder is filled from the editor, not from the table, so the selected note must be loaded
// into the editor first.
void TFormAnteprimaFattura::ElencoAppuntiDblClick() {
    if (!ElencoAppunti->currentItem()) return;
    MostraAppuntoSelezionato();
    TFormPromemoria* promemoria = Promemoria::Create();
    if (!promemoria) return;
    TStringList righe;
    righe.SetText(S(EditS_MemoAppunto->toPlainText()));
    TDateTime data = 0, ora = 0;
    TryStrToDate(S(EditS_DataScadenza->text()), data);
    // Text that is not a valid time gives 0 and is not passed to TextToTime.
    ora = IsTimeText(S(EditS_OraScadenza->text())) ? TextToTime(S(EditS_OraScadenza->text())) : 0;
    promemoria->MostraPromemoria(S(EditS_Appunto->text()), righe, EditI_Priorita->currentIndex(),
                                 data, ora);
    promemoria->close();
}

void TFormAnteprimaFattura::EditB_AllarmeClick() {
    // The box must be enabled as well as ticked. While the document's note is being edited it is
    // disabled, and an old tick must not open the date fields.
    const bool on = EditB_Allarme->isChecked() && EditB_Allarme->isEnabled();
    for (QWidget* w :
         {static_cast<QWidget*>(EditS_DataScadenza), static_cast<QWidget*>(EditS_OraScadenza),
          static_cast<QWidget*>(EditS_Preavviso), static_cast<QWidget*>(BtnScegliData)})
        w->setEnabled(on);
}

void TFormAnteprimaFattura::EditB_SpecificoClick() {
    // A note cannot be tied to a document when none is open: the tick is taken back before
    // anything else changes, so the alarm controls keep their state.
    if (EditB_Specifico->isChecked() && !DocumentoAperto()) {
        EditB_Specifico->setChecked(false);
        MsgError("MsgErr.NeedADoc", "E' necessario creare o caricare una fattura");
        return;
    }
    // The document's note has no alarm: SalvaAppunto stores just its title, memo and priority.
    // Ticking the box therefore disables the alarm controls, and unticking it gives them back.
    const bool libera = !EditB_Specifico->isChecked();
    EditB_Allarme->setEnabled(libera);
    EditB_AllarmeClick();
    if (!libera)
        for (QWidget* w :
             {static_cast<QWidget*>(EditS_DataScadenza), static_cast<QWidget*>(EditS_OraScadenza),
              static_cast<QWidget*>(EditS_Preavviso), static_cast<QWidget*>(BtnScegliData)})
            w->setEnabled(false);
    ImpostaScadenzaAttuale();
}

// Fills the three fields in the forms their masks and checks expect. At 14:07 the time reads
// "14.07", and a notice of "00.00" means no advance.
void TFormAnteprimaFattura::ImpostaScadenzaAttuale() {
    const TDateTime adesso = Adesso();
    EditS_DataScadenza->setText(Q(DateToStr(adesso)));
    EditS_OraScadenza->setText(Q(TestoOra(adesso)));
    EditS_Preavviso->setText(Q("00.00"));
}

bool TFormAnteprimaFattura::VerificaDatiAppunto() {
    // Without an alarm the date fields are overwritten with the present moment, so a note of the
    // table is still saved with a due date. PopEliminaVecchiClick compares that date, which for
    // such a note is the day it was last saved.
    if (!EditB_Allarme->isChecked()) ImpostaScadenzaAttuale();
    if (!IsDateText(S(EditS_DataScadenza->text()))) {
        MsgErrorTitled("MsgErr.InvalidDate", "La data indicata non è in un formato valido",
                       "Errore formato");
        return false;
    }
    if (!IsTimeText(S(EditS_OraScadenza->text()))) {
        MsgErrorTitled("MsgErr.InvalidTime", "L'ora indicata non è in un formato valido",
                       "Errore formato");
        return false;
    }
    if (!IsTimeText(S(EditS_Preavviso->text()))) {
        MsgErrorTitled("MsgErr.InvalidPrealarm", "Il preavviso indicato non è in un formato valido",
                       "Errore formato");
        return false;
    }
    return true;
}

// Does not test DC; the callers do so before they change the table.
void TFormAnteprimaFattura::SalvaTabellaAppunti() {
    DC->SalvaTabellaAuto(&DC->TabellaAppunti, "Data", "Appunti", 1);
}

void TFormAnteprimaFattura::ModificaNotaDocumento(const std::function<void(TDataSet&)>& cambia) {
    // Without the archive (or a shown document) there is no stored row to change.
    if (!DocumentoCorrente || !ServiziAnteprima().ModificaRigaElenco) return;
    // The service finds the row by number and modifier and hands it to cambia, which must call
    // Edit and Post itself. A false result is reported to the user here and not returned, so the
    // caller carries on either way.
    if (!ServiziAnteprima().ModificaRigaElenco(DocumentoCorrente->Numero,
                                               DocumentoCorrente->Modificatore, cambia))
        MsgErrorTitled("MsgErr.CantSaveDoc",
                       "Non è stato possibile salvare i dati del documento indicato",
                       "Errore accesso documento");
}

// Mode 0 appends a note and any other mode changes the selected one. The difference matters for
// notes of the table only: with "Associa al documento" ticked, both modes write the document's
// single note.
void TFormAnteprimaFattura::SalvaAppunto(int modo) {
    TraceLog("AnteprimaFattura", __LINE__, "", 1);
    if (!DC) return;
    if (EditB_Specifico->isChecked()) {
        const std::string appunto = S(EditS_Appunto->text());
        const std::string memo = S(EditS_MemoAppunto->toPlainText());
        const int priorita = EditI_Priorita->currentIndex();
        // The lambda refers to local variables, so it may be used only while this method is
        // running.
        ModificaNotaDocumento([&](TDataSet& f) {
            f.Edit();
            f.FieldByName("Appunto")->SetAsString(appunto);
            f.FieldByName("MemoAppunto")->SetAsString(memo);
            // With no priority chosen this stores -1 rather than null. The readers treat both
            // alike, as a note without priority.
            f.FieldByName("Priorita")->SetAsInteger(priorita);
            f.Post();
        });
        // Puts TabellaFatture back on the shown document, because the list and the editor read its
        // note from the current row.
        RiselezionaDocumentoCorrente();
        return;
    }
    // Must come before Append or Edit, so that a refused date or time leaves no record half
    // edited.
    if (!VerificaDatiAppunto()) return;
    int ore = 0, minuti = 0;
    const std::string preavviso = Trim(S(EditS_Preavviso->text()));
    if (!preavviso.empty()) {
        // Splits at the dot: "01.30" gives 1 hour and 30 minutes. A part that is not a number
        // counts as 0.
        ore = StrToIntDef(Trim(TextBeforeOrAll(preavviso, ".")), 0);
        minuti = StrToIntDef(Trim(TextAfter(preavviso, ".")), 0);
    }
    TDataSet& t = DC->TabellaAppunti;
    if (modo == 0) {
        t.Append();
    } else {
        QListWidgetItem* riga = ElencoAppunti->currentItem();
        const int record = riga ? riga->data(Qt::UserRole).toInt() : 0;
        // Zero means no row and -1 the document's row. Neither has a record in this table, so the
        // method leaves before Edit.
        if (record <= 0) return;
        t.SetRecNo(record);
        t.Edit();
    }
    t.FieldByName("Appunto")->SetAsString(S(EditS_Appunto->text()));
    t.FieldByName("MemoAppunto")->SetAsString(S(EditS_MemoAppunto->toPlainText()));
    t.FieldByName("Priorita")->SetAsInteger(EditI_Priorita->currentIndex());
    // StrToDate and TextToTime get texts that VerificaDatiAppunto has already accepted.
    t.FieldByName("DataScadenza")->SetAsDateTime(StrToDate(S(EditS_DataScadenza->text())));
    t.FieldByName("OraScadenza")->SetAsDateTime(TextToTime(S(EditS_OraScadenza->text())));
    t.FieldByName("OrePreavviso")->SetAsInteger(ore);
    t.FieldByName("MinutiPreavviso")->SetAsInteger(minuti);
    t.FieldByName("Allarme")->SetAsBoolean(EditB_Allarme->isChecked());
    t.Post();
    SalvaTabellaAppunti();
}

void TFormAnteprimaFattura::BtnAggiungiAppuntoClick() {
    // A title of blanks is refused, because the title is what the list shows and what
    // DocumentoConNota tests.
    if (Trim(S(EditS_Appunto->text())).empty()) return;
    try {
        SalvaAppunto(0);
        // The rebuild shows the new note, renews the record numbers kept in the rows and arms the
        // alarms again from the stored data.
        AggiornaElencoAppunti();
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "BtnAggiungiAppuntoClick", 1);
    }
}

void TFormAnteprimaFattura::BtnModificaAppuntoClick() {
    // A row must be current even when the document's note is the one being changed.
    if (Trim(S(EditS_Appunto->text())).empty() || !ElencoAppunti->currentItem()) return;
    try {
        SalvaAppunto(1);
        AggiornaElencoAppunti();
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "BtnModificaAppuntoClick", 1);
    }
}

void TFormAnteprimaFattura::BtnEliminaAppuntoClick() {
    QListWidgetItem* riga = ElencoAppunti->currentItem();
    if (!riga || !DC) return;
    try {
        const int record = riga->data(Qt::UserRole).toInt();
        if (record > 0) {
            DC->TabellaAppunti.SetRecNo(record);
            DC->TabellaAppunti.Delete();
            SalvaTabellaAppunti();
        } else {
            // The document's note lives in the row of its document, so the row stays and only the
            // three note fields are cleared. With the title empty, DocumentoConNota no longer
            // lists it.
            ModificaNotaDocumento([](TDataSet& f) {
                f.Edit();
                f.FieldByName("Appunto")->Clear();
                f.FieldByName("MemoAppunto")->Clear();
                f.FieldByName("Priorita")->Clear();
                f.Post();
            });
        }
        // Deleting a record moves the ones after it, so the numbers kept in the rows must be
        // renewed.
        AggiornaElencoAppunti();
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "BtnEliminaAppuntoClick", 1);
    }
}

// Takes field names separated by semicolons: "DataScadenza;OraScadenza" sorts by date, then by
// time within a day. Sorting renumbers the records, hence the rebuild. The document's note is not
// sorted and stays last, as it is added after the table's notes.
void TFormAnteprimaFattura::OrdinaAppunti(const std::string& campi) {
    if (!DC) return;
    DC->TabellaAppunti.SortOn(campi, DC->TabellaAppunti.SortOptions);
    AggiornaElencoAppunti();
}

void TFormAnteprimaFattura::BtnScegliDataClick() {
    TFormSelezioneData* finestra = SelezioneData::Create();
    if (!finestra) return;
    const TDateTime data = finestra->ScegliData("Selezionare data");
    finestra->close();
    // The whole part of a TDateTime is the day. Day 0 is taken as no date chosen, and the field
    // keeps its text.
    if (std::floor(data) != 0) EditS_DataScadenza->setText(Q(DateToStr(data)));
}

void TFormAnteprimaFattura::BtnSvuotaAppuntiClick() {
    PopupSvuotaAppunti->popup(BtnSvuotaAppunti->mapToGlobal(QPoint(0, 0)));
}

void TFormAnteprimaFattura::PopEliminaTuttiClick() {
    if (!DC) return;
    if (MsgQuestionTitled("MsgQst.ClearNotes", "Sicuri di voler eliminare tutti gli appunti?",
                          "Conferma eliminazione") != IDYES)
        return;
    // Empties the table of notes only. The document's note is kept in TabellaFatture and stays.
    DC->TabellaAppunti.EmptyTable();
    SalvaTabellaAppunti();
    AggiornaElencoAppunti();
}

void TFormAnteprimaFattura::PopEliminaVecchiClick() {
    if (!DC) return;
    TFormSelezioneData* finestra = SelezioneData::Create();
    if (!finestra) return;
    // Drops the time of day, so the comparison below is between whole days; 0 means that no date
    // was chosen.
    const TDateTime data = std::floor(finestra->ScegliData("Seleziona data di partenza"));
    finestra->close();
    if (data == 0) return;
    if (MsgQuestionTitled(
            "MsgQst.ClearOldNotes",
            "Sicuri di voler eliminare tutti gli appunti precedenti il " + DateToStr(data) + "?",
            "Conferma eliminazione") != IDYES)
        return;
    TDataSet& t = DC->TabellaAppunti;
    t.First();
    while (!t.Eof()) {
        // The chosen day itself is kept: with 10 March, a note due on 9 March at 18:00 goes and
        // one due on 10 March stays. Delete leaves the cursor on the following record, so Next is
        // called only for a note that is kept; calling it after Delete too would skip a record.
        if (std::floor(t.FieldByName("DataScadenza")->AsDateTime()) < data)
            t.Delete();
        else
            t.Next();
    }
    SalvaTabellaAppunti();
    AggiornaElencoAppunti();
}

void TFormAnteprimaFattura::BtnChiudiNoteClick() {
    MostraPannelloAppunti(false);
}

// Sets the panel and the tick of its menu item together. Both the close button and the menu come
// through here, so the tick matches the panel.
void TFormAnteprimaFattura::MostraPannelloAppunti(bool visibile) {
    PannelloAppunti->setVisible(visibile);
    PopAppuntiNote->setChecked(visibile);
}

void TFormAnteprimaFattura::RiselezionaDocumentoCorrente() {
    if (!DC || !DocumentoCorrente) return;
    // Number and modifier together form the key, and the values must follow the order of the field
    // names. If the row is not found the user gets a message and no exception is raised, so
    // callers cannot tell.
    const bool trovato =
        DC->TabellaFatture.Locate("Fattura;Modificatore",
                                  Variant::Array({Variant(DocumentoCorrente->Numero),
                                                  Variant(DocumentoCorrente->Modificatore)}),
                                  0);
    if (!trovato)
        MsgErrorTitled("MsgErr.DisallineamentoFatturaCorrente",
                       "Non è stato possibile riselezionare la fattura corrente. Si consiglia di "
                       "uscire dal programma per prevenire ulteriori errori.",
                       "Errore selezione fattura");
}

// Arms one alarm for the current record of TabellaAppunti, the given hours and minutes before its
// due time, or none if that moment does not lie in the rest of today.
void TFormAnteprimaFattura::CreaAllarme(int ore, int minuti) {
    TDataSet& t = DC->TabellaAppunti;
    const TDateTime adesso = Adesso();
    const TDateTime oggi = std::floor(adesso);
    const TDateTime ora = TimeOf(adesso);
    const TDateTime scadenza = t.FieldByName("OraScadenza")->AsDateTime();
    const TDateTime dataScadenza = std::floor(t.FieldByName("DataScadenza")->AsDateTime());
    // Only notes due today, at a time not yet past, are armed. A note due tomorrow gets its alarm
    // when the list is rebuilt on that day.
    if (dataScadenza != oggi || TimeOf(scadenza) < ora) return;
    // Times are fractions of a day of 1440 minutes. Due at 15:00 (0.625) with a notice of 1 hour
    // 30 (90 / 1440 = 0.0625) gives 0.5625, which is 13:30. If the list is rebuilt at 14:00, that
    // notice is dropped while the alarm for 15:00 is still armed.
    const TDateTime momento =
        TimeOf(scadenza) - EncodeTime(0, 0, 0, 0) - (ore * 60.0 + minuti) / 1440.0;
    // A moment already past would fire tomorrow at that time: it is not armed at all.
    if (momento < ora) return;
    auto allarme = std::make_unique<TAllarme>();
    // The note's data are copied into the alarm, because by the time it fires the table's cursor
    // will be elsewhere.
    allarme->Data = dataScadenza;
    allarme->Ora = scadenza;
    allarme->Priorita =
        t.FieldByName("Priorita")->IsNull() ? -1 : t.FieldByName("Priorita")->AsInteger();
    allarme->Titolo = t.FieldByName("Appunto")->AsString();
    allarme->Testo = t.FieldByName("MemoAppunto")->AsString();
    allarme->Allarme = std::make_unique<TRealAlarm>(nullptr, [this] { return Adesso(); });
    // The tag is the place this alarm will take in allarmi_, so it must be read before push_back.
    // It stays right because alarms are added at the end and removed only all at once.
    allarme->Allarme->setProperty("Tag", static_cast<int>(allarmi_.size()));
    allarme->Allarme->OnAlarm = [this](TRealAlarm* sender) { AllarmeAppuntamento(sender); };
    // Handler and time are set before the alarm is made active.
    allarme->Allarme->SetAlarmTime(momento);
    allarme->Allarme->SetActive(true);
    // allarmi_ owns the alarm from here on; clearing the vector destroys it and so disarms it.
    allarmi_.push_back(std::move(allarme));
}

void TFormAnteprimaFattura::AllarmeAppuntamento(TRealAlarm* sender) {
    const int indice = sender ? sender->property("Tag").toInt() : -1;
    // An alarm without a valid place in the list is ignored.
    if (indice < 0 || indice >= static_cast<int>(allarmi_.size())) return;
    // A copy: showing the reminder runs the event loop, which may rebuild the list.
    const TAllarme a{allarmi_[indice]->Data,   allarmi_[indice]->Ora,   allarmi_[indice]->Priorita,
                     allarmi_[indice]->Titolo, allarmi_[indice]->Testo, nullptr};
    const TImpostazioniGlobali impostazioni = ImpostazioniGlobali();
    // With alarm notices switched off the alarm passes silently; it is not kept for later.
    if (!impostazioni.AvvisoAllarmi) return;
    if (impostazioni.AvvisoAllarmiBalloon) {
        // The icon is made visible first, since the message is shown from it. This way does not
        // wait for the user and leaves the main window as it is.
        TrayIcon->setVisible(true);
        TrayIcon->showMessage(Q(ApplicationTitle() + ": " + a.Titolo), Q(a.Testo),
                              QSystemTrayIcon::Information, 1000);
        return;
    }
    // One reminder at a time: an alarm that fires while another reminder is open is dropped, not
    // queued.
    if (FormPromemoria && FormPromemoria->isVisible()) return;
    TFormPromemoria* promemoria = Promemoria::Create();
    if (!promemoria) return;
    promemoria->MostraPriorita(a.Priorita);
    promemoria->LabelGiorno->setText(Q(DateToStr(a.Data)));
    promemoria->LabelOra->setText(Q(TimeToStr(a.Ora)));
    promemoria->Testo->setPlainText(Q(a.Titolo + " - " + a.Testo));
    // Noted before the window is raised, so that a minimised main window can be minimised again
    // once the reminder is closed.
    const bool ridotta = isMinimized();
    raise();
    QApplication::beep();
    ShowModal(*promemoria);
    promemoria->close();
    if (ridotta) showMinimized();
}
