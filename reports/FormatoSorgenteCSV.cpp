/*
 * Two modal Qt forms: one describes how the columns of a sample CSV file map to the fields of a
 * table, the other shows the rows of a trial import. Opening the first lists the table's fields,
 * and loading a sample splits its first filled line into columns and drops the earlier links. The
 * link vector runs parallel to the column list and holds rows of the field list, so both lists
 * must keep their order while links exist. Trial and confirmation write the same interface text,
 * the trial to a temporary file that ImportCSV reads back into a memory table, the confirmation to
 * the caller's folder.
 */
#include "reports/FormatoSorgenteCSV.h"

#include <QEvent>

#include <QHeaderView>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QTableView>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/Suggerimenti.h"
#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "reports/CsvForms.h"
#include "reports/ImportCSV.h"

// Stepping past each separator keeps inner empty names, while the loop test drops an empty tail:
// with ',' the line "a,,b" gives "a", "" and "b", and "a,b," gives only "a" and "b", since start
// then equals the line's size. An empty line gives no names.
std::vector<std::string> EstraiCampiCSV(std::string_view line, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find(separator, start);
        if (end == std::string_view::npos) end = line.size();
        out.push_back(Trim(line.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

namespace {

using R = TFormRisultatoImportazione;
// Children find their panel by the text in .parent, so a panel's name has to change in both
// places. The Stretch entry stands before the two buttons and takes the free width of the row.
const TComponent<R> kRisultato[] = {
    {.name = "DbGriglia", .kind = Field<&R::DbGriglia>, .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnAnnulla",
     .kind = Field<&R::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &R::BtnAnnullaClick},
    {.name = "BtnConferma",
     .kind = Field<&R::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &R::BtnConfermaClick},
};

using F = TFormFormatoSorgenteCSV;
// Field entries fill the form's members, which the constructor uses right after BuildForm; Widget
// entries have no member. Two things are left to the constructor: the label inside TitoloFormato
// and the click of LstCampiTbl, which has no handler here.
const TComponent<F> kComponents[] = {
    {.name = "TitoloFormato", .kind = Field<&F::TitoloFormato>, .layout = TLayout::Row},
    {.name = "PnlFile", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblFileCSV",
     .kind = Widget<TLabel>,
     .parent = "PnlFile",
     .caption = "File CSV d'esempio"},
    {.name = "EditFileCSV", .kind = Field<&F::EditFileCSV>, .parent = "PnlFile", .stretch = 1},
    {.name = "BtnAutomatico",
     .kind = Field<&F::BtnAutomatico>,
     .parent = "PnlFile",
     .caption = "Imposta Automaticamente",
     .handler = &F::BtnAutomaticoClick},
    {.name = "BtnFastHint",
     .kind = Field<&F::BtnFastHint>,
     .parent = "PnlFile",
     .caption = "H",
     .hint = "Suggerimenti rapidi",
     .handler = &F::BtnFastHintClick},
    {.name = "PnlOpzioni", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblSeparatore",
     .kind = Widget<TLabel>,
     .parent = "PnlOpzioni",
     .caption = "Separatore"},
    {.name = "EditSeparatore", .kind = Field<&F::EditSeparatore>, .parent = "PnlOpzioni"},
    {.name = "LblDelimitatore",
     .kind = Widget<TLabel>,
     .parent = "PnlOpzioni",
     .caption = "Delimitatore"},
    {.name = "EditDelimitatoreCampo",
     .kind = Field<&F::EditDelimitatoreCampo>,
     .parent = "PnlOpzioni"},
    {.name = "LblFormatoData",
     .kind = Widget<TLabel>,
     .parent = "PnlOpzioni",
     .caption = "Formato data"},
    {.name = "EditFormatoData", .kind = Field<&F::EditFormatoData>, .parent = "PnlOpzioni"},
    {.name = "LblRigheHeader",
     .kind = Widget<TLabel>,
     .parent = "PnlOpzioni",
     .caption = "Righe Intestaz."},
    {.name = "EditRigheHeader", .kind = Field<&F::EditRigheHeader>, .parent = "PnlOpzioni"},
    {.name = "PnlStringhe", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblStringaVero",
     .kind = Widget<TLabel>,
     .parent = "PnlStringhe",
     .caption = "Stringa Vero"},
    {.name = "EditStringaVero", .kind = Field<&F::EditStringaVero>, .parent = "PnlStringhe"},
    {.name = "LblStringaFalso",
     .kind = Widget<TLabel>,
     .parent = "PnlStringhe",
     .caption = "Stringa Falso"},
    {.name = "EditStringaFalso", .kind = Field<&F::EditStringaFalso>, .parent = "PnlStringhe"},
    {.kind = Stretch, .parent = "PnlStringhe"},
    {.name = "PnlListe", .kind = Widget<TPanel>, .layout = TLayout::Row, .stretch = 1},
    {.name = "PnlCampiCSV",
     .kind = Widget<TPanel>,
     .parent = "PnlListe",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "LblCampiCSV",
     .kind = Widget<TLabel>,
     .parent = "PnlCampiCSV",
     .caption = " Campi CSV"},
    {.name = "LstCampiCSV",
     .kind = Field<&F::LstCampiCSV>,
     .parent = "PnlCampiCSV",
     .handler = &F::LstCampiCSVClick},
    {.name = "PnlCampiTbl",
     .kind = Widget<TPanel>,
     .parent = "PnlListe",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "LblCampiTbl",
     .kind = Widget<TLabel>,
     .parent = "PnlCampiTbl",
     .caption = " Campi Tabella"},
    {.name = "LstCampiTbl", .kind = Field<&F::LstCampiTbl>, .parent = "PnlCampiTbl"},
    {.name = "PnlPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "BtnTest",
     .kind = Field<&F::BtnTest>,
     .parent = "PnlPulsanti",
     .caption = "Prova",
     .handler = &F::BtnTestClick},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &F::BtnAnnullaClick},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &F::BtnConfermaClick},
};

// The heading without one enclosing pair of double quotes, so that "Codice" links to Codice.
std::string SenzaVirgolette(const std::string& s) {
    // The size test keeps a lone quote from counting as both the opening and the closing one,
    // which would make the length passed to substr wrap around.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

TFormRisultatoImportazione::TFormRisultatoImportazione(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormRisultatoImportazione");
    setWindowTitle(Q("Risultato Importazione"));
    // Must come before any use of DbGriglia or the buttons, whose pointers are set here.
    BuildForm(*this, kRisultato, TLayout::Column);
    DbGriglia->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbGriglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The form is the model's Qt parent and deletes it; the data source is attached later by
    // whoever opens the form.
    Model = new TDataSetModel(this);
    DbGriglia->setModel(Model);
    BtnConferma->setDefault(true);
    resize(600, 400);
}

TFormRisultatoImportazione::~TFormRisultatoImportazione() {
    // Source is a member and is destroyed before the Qt base class deletes the child Model.
    // Detaching here keeps the model from holding a pointer to a source that is already gone.
    Model->SetDataSource(nullptr);
}
void TFormRisultatoImportazione::BtnConfermaClick() {
    done(mrOk);
}
void TFormRisultatoImportazione::BtnAnnullaClick() {
    done(mrCancel);
}

TFormFormatoSorgenteCSV::TFormFormatoSorgenteCSV(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormFormatoSorgenteCSV");
    setWindowTitle(Q("Formato sorgente CSV"));
    setSizeGripEnabled(true);
    BuildForm(*this, kComponents, TLayout::Column);
    QFont bold = TitoloFormato->font();
    bold.setBold(true);
    TitoloFormato->setFont(bold);
    // This label has no member: CreaInterfacciaCSV finds it through the object name set below, so
    // the two names must stay equal.
    auto* title = new TLabel(TitoloFormato);
    title->setObjectName("LblTitoloFormato");
    TitoloFormato->layout()->addWidget(title);
    EditFileCSV->Filter = "All files (*.*)|*.*|File CSV (*.CSV)|*.CSV";
    EditFileCSV->setReadOnly(true);
    // The interface holds a single separator character, and separatore_ is one char; the delimiter
    // field is limited in the same way.
    EditSeparatore->setMaxLength(1);
    EditSeparatore->setText(Q(","));
    EditDelimitatoreCampo->setMaxLength(1);
    EditDelimitatoreCampo->setText(Q("\""));
    // Editable, so a format outside the list can be typed; TestoInterfaccia writes the current
    // text as it stands.
    EditFormatoData->setEditable(true);
    for (const char* f :
         {"DD/MM/YYYY", "DD/MM/YY", "YYYY/MM/DD", "YY/MM/DD", "MM/DD/YY", "MM/DD/YYYY"})
        EditFormatoData->addItem(Q(f));
    EditFormatoData->setCurrentIndex(0);
    EditRigheHeader->setDecimals(0);
    EditRigheHeader->setValue(0);
    EditStringaVero->setText(Q("True"));
    EditStringaFalso->setText(Q("False"));
    BtnConferma->setDefault(true);
    // The sample is loaded through this signal, whichever way the name gets into the read-only
    // field.
    connect(EditFileCSV, &QLineEdit::textChanged, this, [this] { EditFileCSVChange(); });
    // The four fields share one slot, which reads only the separator; a change in the other three
    // just sets the same separator again. Their texts are read when the interface text is built.
    for (QLineEdit* e :
         {static_cast<QLineEdit*>(EditSeparatore), static_cast<QLineEdit*>(EditDelimitatoreCampo),
          static_cast<QLineEdit*>(EditStringaVero), static_cast<QLineEdit*>(EditStringaFalso)})
        connect(e, &QLineEdit::textChanged, this, [this] { EditSeparatoreChange(); });
    // itemClicked is sent for the user's clicks only. LstCampiCSVClick moves this list's row from
    // code, and with a signal for row changes that move would write a link back.
    connect(LstCampiTbl, &QListWidget::itemClicked, this, [this] { LstCampiTblClick(); });
    // A key released in a list acts as a click there: columns and fields are linked from the
    // keyboard too (arrows to move, any key to take the row).
    LstCampiCSV->installEventFilter(this);
    LstCampiTbl->installEventFilter(this);
    BtnFastHint->setFixedWidth(28);
    resize(560, 440);
}

// Acting on the release means the list has already moved its current row on the press. In the
// field list each arrow step therefore links the selected column to the row reached. The event is
// then passed on, so the lists keep their normal key handling.
bool TFormFormatoSorgenteCSV::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        if (watched == LstCampiCSV) LstCampiCSVClick();
        if (watched == LstCampiTbl) LstCampiTblClick();
    }
    return TModalForm::eventFilter(watched, event);
}

void TFormFormatoSorgenteCSV::BtnFastHintClick() {
    ::BtnFastHintClick(this, BtnFastHint);
}

TFormFormatoSorgenteCSV::~TFormFormatoSorgenteCSV() = default;

// Only the table's address is kept, so the table must outlive the modal run. The members are set
// before FormShow, which reads tabella_ to fill the field list. A result of mrOk comes from
// BtnConfermaClick, after the interface file was written.
int TFormFormatoSorgenteCSV::CreaInterfacciaCSV(TDataSet& tabella, const std::string& cartella,
                                                const std::string& titolo,
                                                const std::string& nomeFile) {
    findChild<TLabel*>("LblTitoloFormato")->setText(Q(titolo));
    tabella_ = &tabella;
    cartella_ = cartella;
    nomeFile_ = nomeFile;
    FormShow();
    return ShowModal(*this);
}

void TFormFormatoSorgenteCSV::FormShow() {
    LstCampiTbl->clear();
    if (tabella_) {
        // A table whose definitions are not loaded yet would give an empty list, so they are
        // fetched first.
        if (tabella_->FieldDefs().Count() == 0) tabella_->UpdateFieldDefs();
        // List rows follow the order of FieldDefs: row 3 is definition 3, and this row number is
        // what collegamenti_ stores.
        for (int i = 0; i < tabella_->FieldDefs().Count(); ++i)
            LstCampiTbl->addItem(Q(tabella_->FieldDefs()[i].Name));
    }
    // Brings separatore_ in line with the field, whose first text was set before its signal was
    // connected.
    EditSeparatoreChange();
}

void TFormFormatoSorgenteCSV::EditSeparatoreChange() {
    const std::string s = S(EditSeparatore->text());
    // An empty field, or a character that takes more than one char in the std::string, makes the
    // separator a space.
    separatore_ = s.size() == 1 ? s[0] : ' ';
}

void TFormFormatoSorgenteCSV::EditFileCSVChange() {
    const std::string file = EditFileCSV->FileName();
    if (file.empty()) return;
    try {
        TStringList righe;
        // Loading comes before the list is cleared: if it throws, the previous columns and their
        // links stay as they were.
        righe.LoadFromFile(file);
        LstCampiCSV->clear();
        for (int i = 0; i < righe.Count(); ++i) {
            // Blank lines at the top are passed over; the first line with text supplies the column
            // names and the loop then ends. A file of blank lines leaves no columns and no links.
            if (Trim(righe[i]).empty()) continue;
            for (const std::string& c : EstraiCampiCSV(righe[i], separatore_))
                LstCampiCSV->addItem(Q(c));
            break;
        }
        // At most kMaxCollegamenti columns can be linked. A sample of 200 columns lists all 200
        // but gets 128 links, and TestoInterfaccia writes the other 72 as ignored.
        const int colonne = std::min(LstCampiCSV->count(), kMaxCollegamenti);
        // A new sample starts with every column unlinked, since the old positions say nothing
        // about its columns.
        collegamenti_.assign(static_cast<std::size_t>(colonne), -1);
        BtnAutomatico->setEnabled(FileExists(file));
    } catch (const std::exception& e) {
        ReportCaught(e, "Errore nel caricamento del file CSV.", "EditFileCSVChange", 1);
    }
}

void TFormFormatoSorgenteCSV::LstCampiCSVClick() {
    const int col = LstCampiCSV->currentRow();
    // The row is -1 when no column is selected, and columns past the link limit have no entry;
    // both count as unlinked and clear the selection in the field list.
    const int link =
        col >= 0 && col < static_cast<int>(collegamenti_.size()) ? collegamenti_[col] : -1;
    if (link >= 0)
        LstCampiTbl->setCurrentRow(link);
    else
        LstCampiTbl->setCurrentRow(-1);
}

void TFormFormatoSorgenteCSV::LstCampiTblClick() {
    const int col = LstCampiCSV->currentRow();
    // Without a selected column, or with one past the link limit, the click changes nothing.
    if (col < 0 || col >= static_cast<int>(collegamenti_.size())) return;
    // Overwrites the column's earlier link. With no current field the row is -1, which is also the
    // mark for an unlinked column.
    collegamenti_[static_cast<std::size_t>(col)] = LstCampiTbl->currentRow();
}

// Compares names without regard to case and takes the first field that matches. A column without a
// match keeps the link it had, so links made by hand survive. With columns "Codice", Prezzo and
// Extra against the fields CODICE and PREZZO, the message reports 2 matches out of 3.
void TFormFormatoSorgenteCSV::BtnAutomaticoClick() {
    int trovate = 0;
    // Runs over the links, not the list: their number never exceeds the listed columns, so item(c)
    // exists for every c.
    for (std::size_t c = 0; c < collegamenti_.size(); ++c) {
        const std::string nome =
            UpperCase(SenzaVirgolette(S(LstCampiCSV->item(static_cast<int>(c))->text())));
        for (int f = 0; f < LstCampiTbl->count(); ++f) {
            if (UpperCase(S(LstCampiTbl->item(f)->text())) == nome) {
                collegamenti_[c] = f;
                ++trovate;
                break;
            }
        }
    }
    ShowInfoBoxTitled("Trovate " + std::to_string(trovate) + " corrispondenze su " +
                          std::to_string(LstCampiCSV->count()) + " campi.",
                      "Risultati collegamento automatico");
}

// The names passed to Set must match the keys of TInterfacciaCSV, because its Text writes only
// those. IgnoreEmptyRows is not set here, as Text always writes it as True.
std::string TFormFormatoSorgenteCSV::TestoInterfaccia() const {
    TInterfacciaCSV i;
    i.Set("Separator", std::string(1, separatore_));
    i.Set("Delimiter", S(EditDelimitatoreCampo->text()));
    i.Set("DateFormat", S(EditFormatoData->currentText()));
    i.Set("HeaderRows", std::to_string(static_cast<int>(EditRigheHeader->value())));
    i.Set("TrueString", S(EditStringaVero->text()));
    i.Set("FalseString", S(EditStringaFalso->text()));
    std::string map;
    // One entry per listed column, in file order, joined by the same separator as the data. Three
    // columns linked to CODICE, nothing and PREZZO give "$CODICE,$(ignore),$PREZZO" with a comma.
    // Unlinked columns must keep their entry, or the later ones would move one place.
    for (int c = 0; c < LstCampiCSV->count(); ++c) {
        if (c > 0) map += separatore_;
        const int link = c < static_cast<int>(collegamenti_.size()) ? collegamenti_[c] : -1;
        map += "$" + (link >= 0 ? S(LstCampiTbl->item(link)->text()) : std::string("(ignore)"));
    }
    i.Set("FieldMapping", map);
    return i.Text();
}

void TFormFormatoSorgenteCSV::CreaInterfaccia(const std::string& path) const {
    ForceDirectories(ExtractFilePath(path));
    WriteFileAtomically(path, TestoInterfaccia());
}

void TFormFormatoSorgenteCSV::BtnConfermaClick() {
    // The mapping is built from the sample's columns, so without a sample there is nothing to
    // describe; the form stays open.
    if (EditFileCSV->FileName().empty()) {
        MsgError("MsgErr.NeedCsvGuide",
                 "E' necessario indicare un file CSV da utilizzare come base d'esempio.");
        return;
    }
    // Written before the form closes, so that the caller finds the file in place when it gets
    // mrOk.
    CreaInterfaccia(PathJoin(cartella_, nomeFile_));
    done(mrOk);
}

void TFormFormatoSorgenteCSV::BtnAnnullaClick() {
    done(mrCancel);
}

void TFormFormatoSorgenteCSV::BtnTestClick() {
    if (EditFileCSV->FileName().empty()) {
        MsgError("MsgErr.NeedCsvExample",
                 "E' necessario indicare un file CSV da utilizzare come base d'esempio.");
        return;
    }
    // The trial has its own file in the user's folder and leaves the interface file in cartella_
    // untouched. The path is declared outside the try because the deletion at the end needs it.
    const std::string hdr = PathJoin(UserAppDir(), "testintf.hdr");
    try {
        CreaInterfaccia(hdr);
        // Replaces the table of the previous trial, whose result form has been closed and
        // destroyed by then.
        TabellaTest = std::make_unique<TvekMemTable>();
        TabellaTest->Name = "TabellaTest";
        // Only name, type and size of each field are copied, so the rows go into a separate table
        // and the real one is only read for its definitions.
        for (int i = 0; i < tabella_->FieldDefs().Count(); ++i) {
            const TFieldDef& d = tabella_->FieldDefs()[i];
            TabellaTest->FieldDefs().Add(d.Name, d.DataType, d.Size);
        }
        TabellaTest->CreateTable();
        TabellaTest->Open();
        ImportCSV importa;
        // The import reads the settings back from the file just written, so the trial goes through
        // the same text that a confirmation would store.
        const int righe = importa.Importa(*TabellaTest, hdr, EditFileCSV->FileName(), false);
        const int errori = static_cast<int>(importa.GetErrori().size());
        ShowInfoBoxTitled("Sono state importate " + std::to_string(righe) +
                              " righe. Sono stati rilevati errori su " + std::to_string(errori) +
                              " righe.",
                          "Risultato importazione");
        if (errori > 0 && MsgQuestionTitled("MsgQst.ShowErrorsDetail",
                                            "Si desidera visualizzare il dettaglio degli errori in "
                                            "importazione?",
                                            "Visualizza dettagli") == IDYES)
            MostraErroriImportazione(importa.GetErrori());
        // Local to the try block: it is destroyed, and its model detached, while TabellaTest still
        // exists.
        TFormRisultatoImportazione risultato(this);
        risultato.Source.SetDataSet(TabellaTest.get());
        risultato.Model->SetDataSource(&risultato.Source);
        // The result is ignored: both buttons of the result form merely close it, and the trial
        // decides nothing about the interface.
        ShowModal(risultato);
    } catch (const Exception& e) {
        ReportCaught(e, e.Message(), "BtnTestClick", 1);
    }
    // Placed after the try block, so the temporary file is also removed when the trial ended in a
    // reported Exception.
    DeleteFile(hdr);
}
