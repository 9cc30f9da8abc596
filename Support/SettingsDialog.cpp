/*
 * Builds a settings window at run time from a configuration store and moves values between that
 * store and the editors. A table of editor kinds pairs each setting type with functions that make,
 * load and save its editor, and the page code goes through that table without knowing the types.
 * Opening the window snapshots the store, fills the tree, then builds and loads one page. Changing
 * page runs save, build and load in that order, because building deletes the old editors. The
 * state that ties these steps together is the list of rows plus two indexes, one for the page
 * built and one for the page loaded. Confirming saves the page on screen; any other way out
 * restores the snapshot.
 */
#include "Support/SettingsDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Support/Aspetto.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/FormBuilder.h"
#include "Support/HintBox.h"
#include "Support/Lingua.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Traduzione.h"
#include "Support/UserPlacement.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

constexpr int kSpacerHeight = 5;
// Marks an editor whose load raised. What keeps such a row from being saved is Row::loaded, not
// this property.
constexpr char kNoValueProperty[] = "zvRowNotLoaded";
// A crypted row whose stored value no longer deciphers: saved only once the user types anew.
constexpr char kReplaceOnlyProperty[] = "zvReplaceOnly";

// The static sits inside a function so that it exists from the first call, whatever the start-up
// order. It is returned by reference because SetPrintFormatLister assigns through it.
TPrintFormatLister& PrintFormatLister() {
    static TPrintFormatLister lister;
    return lister;
}

// Windows colour numbers are 0x00BBGGRR.
QColor ColorFromNumber(int value) {
    // Red is the lowest byte: 0x00FF8010 gives red 16, green 128 and blue 255. Bits above the
    // lowest 24 are ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
// The inverse of ColorFromNumber. The alpha of the colour is dropped, so the top byte of the
// result is zero.
int NumberFromColor(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// The property carries the value that SaveColor and the colour dialog read, while the style sheet
// merely displays it. The two must change together, or the user sees one colour and another is
// stored.
void SetEditorColor(QWidget* editor, const QColor& color) {
    editor->setProperty("Color", NumberFromColor(color));
    editor->setStyleSheet(QString("background-color: %1").arg(color.name()));
}

// A date as the store or an older program wrote it: a day number, or a date text in the short
// date format. False when it is neither.
bool ReadStoredDate(const std::string& text, TDateTime& date) {
    // An empty value reads as 1 January 1899 rather than failing. The row therefore counts as
    // loaded, and saving its page writes that date to the store.
    if (text.empty()) {
        date = EncodeDate(1899, 1, 1);
        return true;
    }
    // The whole-number reading comes first, so a text made of digits alone is taken as a day
    // number and does not reach the date parser.
    int day = 0;
    if (TryStrToInt(Trim(text), day)) {
        date = day;
        return true;
    }
    return TryStrToDate(Trim(text), date);
}

// Carries over the calendar day alone; a time of day in the value is not kept.
QDate ToQDate(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return QDate(y, m, d);
}

// The up-down control of a number row: steps of 1 within 0 to 100, as the buddy's position.
QWidget* MakeUpDown(QWidget* parent, TEdit* buddy) {
    auto* box = new QWidget(parent);
    box->setObjectName("UpDown");
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The position is not stored anywhere: each click reads it again from the buddy's text, so
    // typed values count. Text that is not a number counts as 0 and decimals are cut off before
    // the step, so 7.9 stepped up gives 8. The result is clamped after the step: 250 becomes 100
    // in either direction.
    auto step = [buddy](int delta) {
        const int position = static_cast<int>(StrToFloatDef(S(buddy->text()), 0));
        buddy->setText(Q(IntToStr(std::clamp(position + delta, 0, 100))));
    };
    for (int delta : {1, -1}) {
        auto* button = new QToolButton(box);
        button->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setFixedSize(16, std::max(8, buddy->sizeHint().height() / 2));
        // The step function is copied into the connection because the local one is gone once
        // MakeUpDown returns. Using the box as context ends the connection when the box is deleted
        // with its page.
        QObject::connect(button, &QToolButton::clicked, box, [step, delta] { step(delta); });
        layout->addWidget(button);
    }
    return box;
}

template <class T>
T* As(QWidget* editor) {
    // The cast is unchecked. It holds because kEditorKinds pairs each load and save with a make
    // function that creates a matching widget; a wrong pairing there would still compile and
    // misbehave here.
    return static_cast<T*>(editor);
}

// --- Editor kinds: make, load and save of each setting type ----------------------------------

QWidget* MakeNumber(const TSettingRow& row, QWidget* parent, QBoxLayout* line) {
    // Serves both tcIntero and tcFloat; the two kinds differ only in how they load and save the
    // text.
    auto* edit = new TEdit(parent);
    edit->setMinimumWidth(105);
    line->addWidget(edit);
    line->addWidget(MakeUpDown(parent, edit));
    // The lambda keeps the address of the form and not the row, because the TSettingRow is a
    // temporary of BuildPage that is gone before the user types anything.
    QObject::connect(edit, &QLineEdit::textChanged, &row.form,
                     [form = &row.form, edit] { form->NumberChange(edit); });
    return edit;
}
void LoadInteger(const TSettingRow& row, QWidget* e) {
    As<TEdit>(e)->setText(Q(IntToStr(row.store.ReadInteger(row.section, row.key, 0))));
}
// Text that does not read as an integer is stored as 0.
void SaveInteger(const TSettingRow& row, QWidget* e) {
    row.store.WriteInteger(row.section, row.key, StrToIntDef(S(As<TEdit>(e)->text()), 0));
}
void LoadFloat(const TSettingRow& row, QWidget* e) {
    As<TEdit>(e)->setText(Q(FloatToStr(row.store.ReadFloat(row.section, row.key, 0))));
}
void SaveFloat(const TSettingRow& row, QWidget* e) {
    row.store.WriteFloat(row.section, row.key, StrToFloatDef(S(As<TEdit>(e)->text()), 0));
}

QWidget* MakeText(const TSettingRow&, QWidget* parent, QBoxLayout* line) {
    auto* edit = new TEdit(parent);
    edit->setMinimumWidth(121);
    line->addWidget(edit);
    return edit;
}
// Casts to QLineEdit rather than TEdit because the folder and file kinds reuse this function and
// SaveText with their own editors. An editor added to that group has to be a QLineEdit too.
void LoadText(const TSettingRow& row, QWidget* e) {
    As<QLineEdit>(e)->setText(Q(row.store.ReadString(row.section, row.key, "")));
}
void SaveText(const TSettingRow& row, QWidget* e) {
    row.store.WriteString(row.section, row.key, S(As<QLineEdit>(e)->text()));
}

// Builds on MakeText, so the static_cast to TEdit depends on MakeText creating one.
QWidget* MakeSecret(const TSettingRow& row, QWidget* parent, QBoxLayout* line) {
    auto* edit = static_cast<TEdit*>(MakeText(row, parent, line));
    edit->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the asterisk, shown in place of each typed character.
    edit->setStyleSheet("lineedit-password-character: 42");
    return edit;
}
// The unreadable-value error is caught here and not left to LoadPage, which would disable the
// editor and leave no way to type a replacement. Other exceptions still reach LoadPage and are
// handled there.
void LoadSecret(const TSettingRow& row, QWidget* e) {
    auto* edit = As<TEdit>(e);
    edit->setProperty(kReplaceOnlyProperty, false);
    try {
        edit->setText(Q(row.store.ReadCrypted(row.section, row.key, "")));
    } catch (const EValoreCifratoIllegibile& error) {
        // The key file changed (a new "Support.dat"): the old value is lost, so the row stays
        // open for a new one and keeps the old one until the user types it.
        edit->clear();
        edit->setProperty(kReplaceOnlyProperty, true);
        ShowErrorBox(error.Message());
    }
    // Clears the flag after the text has been set by code, so that from here on "modified" means
    // the user typed something. SaveSecret relies on this.
    edit->setModified(false);
}
void SaveSecret(const TSettingRow& row, QWidget* e) {
    auto* edit = As<TEdit>(e);
    // Both conditions are needed. An unreadable value the user did not touch keeps its stored
    // form, while a readable one is written back on every save. If the user types and then clears
    // the field, it counts as modified and the empty text is stored.
    if (edit->property(kReplaceOnlyProperty).toBool() && !edit->isModified()) return;
    row.store.WriteCrypted(row.section, row.key, S(edit->text()));
}

QWidget* MakeCheck(const TSettingRow&, QWidget* parent, QBoxLayout* line) {
    auto* check = new TCheckBox(parent);
    line->addWidget(check);
    return check;
}
void LoadCheck(const TSettingRow& row, QWidget* e) {
    As<TCheckBox>(e)->setChecked(row.store.ReadBool(row.section, row.key, false));
}
void SaveCheck(const TSettingRow& row, QWidget* e) {
    row.store.WriteBool(row.section, row.key, As<TCheckBox>(e)->isChecked());
}

QWidget* MakeDate(const TSettingRow&, QWidget* parent, QBoxLayout* line) {
    auto* date = new QDateEdit(parent);
    date->setCalendarPopup(true);
    date->setDisplayFormat("dd/MM/yyyy");
    // The range has to reach back past 1 January 1899, the date that ReadStoredDate gives for an
    // empty value.
    date->setMinimumDate(QDate(1800, 1, 1));
    line->addWidget(date);
    return date;
}
void LoadDate(const TSettingRow& row, QWidget* e) {
    const std::string stored = row.store.ReadString(row.section, row.key, "");
    TDateTime date;
    // Raising is how a loader reports a value it cannot show: LoadPage then disables the row and
    // leaves it out of saving, so the text in the store stays as it was.
    if (!ReadStoredDate(stored, date)) throw EConvertError("'" + stored + "' is not a valid date");
    As<QDateEdit>(e)->setDate(ToQDate(date));
}
void SaveDate(const TSettingRow& row, QWidget* e) {
    const QDate d = As<QDateEdit>(e)->date();
    row.store.WriteDate(row.section, row.key, EncodeDate(d.year(), d.month(), d.day()));
}

QWidget* MakeFolder(const TSettingRow&, QWidget* parent, QBoxLayout* line) {
    auto* edit = new TDirectoryEdit(parent);
    edit->setMinimumWidth(200);
    line->addWidget(edit, 1);
    return edit;
}
QWidget* MakeFile(const TSettingRow& row, QWidget* parent, QBoxLayout* line) {
    auto* file = new TFileNameEdit(parent);
    // The extension comes from the setting's template entry. Without one, the editor keeps its own
    // default filter.
    const std::string ext = row.store.GetTemplateValue(row.section, row.key, "FileExt");
    if (!ext.empty()) file->Filter = FileSettingFilter(ext);
    file->setMinimumWidth(200);
    line->addWidget(file, 1);
    return file;
}

// Entries come first from the dialog's GetChoiceList and then from a file named after the key in
// the configuration folder. They are appended without a check for duplicates. The order matters,
// because a tcIndiceScelta setting stores the position of an entry and not its text.
QWidget* MakeChoice(const TSettingRow& row, QWidget* parent, QBoxLayout* line, bool freeText) {
    auto* combo = new TComboBox(parent);
    combo->setEditable(freeText);
    if (std::unique_ptr<TStringList> choices = row.form.GetChoiceList(row.key)) {
        for (int c = 0; c < choices->Count(); ++c) combo->addItem(Q((*choices)[c]));
    }
    // For the key "Lingua" this is the Lingua.lst file that FormShow writes before it builds a
    // page.
    const std::string listFile = ResolvePath(PathJoin(row.store.GetConfigDir(), row.key + ".lst"));
    if (FileExists(listFile)) {
        TStringList lines;
        lines.LoadFromFile(listFile);
        for (int c = 0; c < lines.Count(); ++c) combo->addItem(Q(lines[c]));
    }
    // Qt makes the first entry current when items are added to an empty combo box. Resetting to -1
    // keeps that entry from looking like a stored choice before the load.
    combo->setCurrentIndex(-1);
    combo->setMinimumWidth(145);
    line->addWidget(combo);
    return combo;
}
QWidget* MakeFreeChoice(const TSettingRow& row, QWidget* parent, QBoxLayout* line) {
    return MakeChoice(row, parent, line, true);
}
QWidget* MakeListChoice(const TSettingRow& row, QWidget* parent, QBoxLayout* line) {
    return MakeChoice(row, parent, line, false);
}
// Gives -1 when no entry matches, which setCurrentIndex takes as "no selection". Case counts, so
// "a4" does not find "A4".
int FindExact(TComboBox* combo, const std::string& text) {
    return combo->findText(Q(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
}
void LoadFreeChoice(const TSettingRow& row, QWidget* e) {
    auto* combo = As<TComboBox>(e);
    const std::string text = row.store.ReadString(row.section, row.key, "");
    combo->setCurrentIndex(FindExact(combo, text));
    // Must follow setCurrentIndex, which replaces the edit text with that of the entry or with
    // nothing. Set last, a stored text that is missing from the list is still shown, and is saved
    // again unchanged.
    combo->setEditText(Q(text));
}
void SaveFreeChoice(const TSettingRow& row, QWidget* e) {
    row.store.WriteString(row.section, row.key, S(As<TComboBox>(e)->currentText()));
}
void LoadFixedChoice(const TSettingRow& row, QWidget* e) {
    auto* combo = As<TComboBox>(e);
    combo->setCurrentIndex(FindExact(combo, row.store.ReadString(row.section, row.key, "")));
}
// No selection is stored as an empty string.
void SaveFixedChoice(const TSettingRow& row, QWidget* e) {
    auto* combo = As<TComboBox>(e);
    row.store.WriteString(row.section, row.key,
                          combo->currentIndex() >= 0 ? S(combo->currentText()) : "");
}
// The stored value is a zero-based position. One outside the list, such as 5 with three entries,
// selects nothing, and SaveChoiceIndex then writes -1.
void LoadChoiceIndex(const TSettingRow& row, QWidget* e) {
    auto* combo = As<TComboBox>(e);
    const int index = row.store.ReadInteger(row.section, row.key, 0);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}
void SaveChoiceIndex(const TSettingRow& row, QWidget* e) {
    row.store.WriteInteger(row.section, row.key, As<TComboBox>(e)->currentIndex());
}

QWidget* MakeColor(const TSettingRow& row, QWidget* parent, QBoxLayout* line) {
    auto* edit = new TEdit(parent);
    // Read-only because the value lives in the "Color" property and SaveColor ignores the text.
    edit->setReadOnly(true);
    edit->setMinimumWidth(121);
    // A visible "..." button beside the colour (an action without a picture would not show).
    auto* pick = new TSpeedButton(parent);
    pick->setObjectName("ComboColorButton");
    pick->setText("...");
    pick->setToolTip(Q("Scegli il colore"));
    // Passes the editor to the handler, so one handler on the form serves every colour row of the
    // page.
    QObject::connect(pick, &QToolButton::clicked, &row.form,
                     [form = &row.form, edit] { form->ComboColorButtonClick(edit); });
    line->addWidget(edit);
    line->addWidget(pick);
    return edit;
}
// A missing setting falls back to 0, which is black.
void LoadColor(const TSettingRow& row, QWidget* e) {
    SetEditorColor(e, ColorFromNumber(row.store.ReadInteger(row.section, row.key, 0)));
}
void SaveColor(const TSettingRow& row, QWidget* e) {
    row.store.WriteInteger(row.section, row.key, e->property("Color").toInt());
}

// TIME and unknown types have no editor: their values are neither shown nor saved.
const TSettingEditorKind kEditorKinds[] = {
    {tcIntero, MakeNumber, LoadInteger, SaveInteger},
    {tcFloat, MakeNumber, LoadFloat, SaveFloat},
    {tcStringa, MakeText, LoadText, SaveText},
    {tcStringaCifrata, MakeSecret, LoadSecret, SaveSecret},
    {tcBooleano, MakeCheck, LoadCheck, SaveCheck},
    {tcData, MakeDate, LoadDate, SaveDate},
    {tcDataOra, MakeDate, LoadDate, SaveDate},
    {tcCartella, MakeFolder, LoadText, SaveText},
    {tcFile, MakeFile, LoadText, SaveText},
    {tcScelta, MakeFreeChoice, LoadFreeChoice, SaveFreeChoice},
    {tcSceltaFissa, MakeListChoice, LoadFixedChoice, SaveFixedChoice},
    {tcIndiceScelta, MakeListChoice, LoadChoiceIndex, SaveChoiceIndex},
    {tcColore, MakeColor, LoadColor, SaveColor},
};

using F = TFormImpostazioni;
// Each parent stands above its children, and an entry without a parent belongs to the form itself.
// PnlImpostazioni has to stay a Column, because the constructor and BuildPage cast its layout to
// QVBoxLayout. The panels whose margins the constructor sets need a layout of their own as well.
const TComponent<F> kComponents[] = {
    {.name = "Splitter", .kind = Field<&F::Splitter>, .stretch = 1},
    {.name = "PnlSinistro",
     .kind = Field<&F::PnlSinistro>,
     .parent = "Splitter",
     .layout = TLayout::Column},
    {.name = "Panel1",
     .kind = Field<&F::Panel1>,
     .parent = "PnlSinistro",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "PnlColAlbero", .kind = Field<&F::PnlColAlbero>, .parent = "Panel1", .height = 23},
    {.name = "AlberoImpostazioni",
     .kind = Field<&F::AlberoImpostazioni>,
     .parent = "Panel1",
     .handler = &F::AlberoImpostazioniChange,
     .stretch = 1},
    {.name = "PnlLavoro",
     .kind = Field<&F::PnlLavoro>,
     .parent = "Splitter",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "PnlTtlSezione",
     .kind = Field<&F::PnlTtlSezione>,
     .parent = "PnlLavoro",
     .layout = TLayout::Row},
    {.name = "PnlColSezione",
     .kind = Field<&F::PnlColSezione>,
     .parent = "PnlTtlSezione",
     .layout = TLayout::Row,
     .stretch = 1,
     .height = 23},
    {.name = "LblSezione", .kind = Field<&F::LblSezione>, .parent = "PnlColSezione"},
    {.name = "PnlHint",
     .kind = Field<&F::PnlHint>,
     .parent = "PnlLavoro",
     .layout = TLayout::Column},
    {.name = "Panel3", .kind = Field<&F::Panel3>, .parent = "PnlHint", .layout = TLayout::Column},
    {.name = "HintBox", .kind = Field<&F::HintBox>, .parent = "Panel3"},
    {.name = "PnlImpostazioniOuter",
     .kind = Field<&F::PnlImpostazioniOuter>,
     .parent = "PnlLavoro",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "ScrollImpostazioni",
     .kind = Field<&F::ScrollImpostazioni>,
     .parent = "PnlImpostazioniOuter",
     .stretch = 1},
    {.name = "PnlImpostazioni",
     .kind = Field<&F::PnlImpostazioni>,
     .parent = "ScrollImpostazioni",
     .layout = TLayout::Column},
    {.name = "Panel2", .kind = Field<&F::Panel2>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "Panel2"},
    {.name = "AllineaPulsanti",
     .kind = Field<&F::AllineaPulsanti>,
     .parent = "Panel2",
     .layout = TLayout::Row},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "AllineaPulsanti",
     .caption = "Conferma",
     .hint = "Salva le impostazioni e chiude la finestra",
     .handler = &F::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "AllineaPulsanti",
     .caption = "Annulla",
     .hint = "Chiude la finestra, senza effettuare modifiche.",
     .handler = &F::BtnAnnullaClick},
};

}  // namespace

// BuildPage, LoadPage and SavePage each look the kind up by type, so a row needs to keep only its
// type number.
const TSettingEditorKind* FindSettingEditorKind(int type) {
    for (const TSettingEditorKind& kind : kEditorKinds)
        if (kind.type == type) return &kind;
    return nullptr;
}

// The lister is consulted while a page is being built, so a change shows up with the next page.
// Passing an empty function returns to the unregistered state.
void SetPrintFormatLister(TPrintFormatLister lister) {
    PrintFormatLister() = std::move(lister);
}

std::string FileSettingFilter(std::string_view ext) {
    if (ext.empty()) return "";
    const std::string upper = UpperCase(ext);
    // The caption and its pattern use the upper-case extension, while the pattern after the bar
    // keeps the case passed in.
    return "File " + upper + "(*." + upper + ")|*." + std::string(ext);
}

TFormImpostazioni::TFormImpostazioni(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormImpostazioni");
    setWindowTitle(Q("Impostazioni"));
    // Has to come first: the lines below use the component pointers and layouts that this call
    // fills in.
    BuildForm(*this, kComponents, TLayout::Column);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    PnlColSezione->layout()->setContentsMargins(6, 0, 6, 0);
    Panel2->layout()->setContentsMargins(6, 6, 6, 6);
    PnlHint->layout()->setContentsMargins(6, 6, 6, 6);
    AlberoImpostazioni->setHeaderHidden(true);
    AlberoImpostazioni->setRootIsDecorated(false);
    AlberoImpostazioni->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The page follows the width of its scroll box; only a page taller than the box scrolls.
    ScrollImpostazioni->setFrameShape(QFrame::NoFrame);
    auto* rows = static_cast<QVBoxLayout*>(PnlImpostazioni->layout());
    rows->setContentsMargins(0, 0, 6, 6);
    // This stretch stays last because BuildPage inserts its widgets at position 0. It takes up the
    // spare height, which keeps the rows of a short page at the top.
    rows->addStretch();
    // Extra width goes to the page, not to the tree.
    Splitter->setChildrenCollapsible(false);
    // The two widths add up to the 580 of the window's initial size.
    Splitter->setSizes({182, 398});
    BtnConferma->setDefault(true);
    resize(580, 423);

    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*FormPlacement, *this);
}

TFormImpostazioni::~TFormImpostazioni() = default;

TConfigurazione* TFormImpostazioni::GetConfigurazione() {
    // The leading :: selects the global function. Without it the method would call itself without
    // end.
    return ::GetConfigurazione();
}

std::unique_ptr<TStringList> TFormImpostazioni::GetChoiceList(std::string_view) {
    // MakeChoice treats a null list as no extra entries and goes on to the file.
    return nullptr;
}

// Keeps a pointer to the store, which must therefore outlive the dialog, but copies the page name.
// The dialog must have been created with new, since it deletes itself afterwards, and the caller
// should not use it again once this returns.
int TFormImpostazioni::ShowSettings(TConfigurazione& store, std::string_view startPage) {
    store_ = &store;
    startPage_ = startPage;
    // Runs after store_ is set, because it returns at once without a store, and before the modal
    // loop, so that the snapshot and the first page exist when the user can act.
    FormShow();
    const int result = ShowModal(*this);
    deleteLater();
    return result;
}

// An index outside the tree leaves nothing selected. Setting the current item can trigger
// AlberoImpostazioniChange, which is why the caller holds opening_ set.
void TFormImpostazioni::SelectTreeItem(int index) {
    AlberoImpostazioni->clearSelection();
    QTreeWidgetItem* item = AlberoImpostazioni->topLevelItem(index);
    if (item == nullptr) return;
    AlberoImpostazioni->setCurrentItem(item);
    item->setSelected(true);
}

void TFormImpostazioni::FormShow() {
    if (store_ == nullptr) return;
    // Filling the tree and selecting an item can fire the tree's change handler. While this flag
    // is set the handler does nothing, so pages are not saved or rebuilt halfway through the
    // opening.
    opening_ = true;
    const std::string language = Language.empty() ? CurrentLanguage() : Language;
    if (!language.empty()) ApplyLanguage(this, language);

    // The installed languages, for a "Lingua" setting of a choice type.
    TStringList languages = ListLanguages();
    // Must be written before BuildPage runs, since MakeChoice reads the file while it creates the
    // combo box.
    languages.SaveToFile(PathJoin(store_->GetConfigDir(), "Lingua.lst"));

    const std::string treeFile = PathJoin(UserDataTempDir(), "SettingsTree.ini");
    // The captions pass through a file, and each line read back becomes one top-level item. An
    // item's position in the tree is thus used as the section index, so the tree must not be
    // sorted or filtered.
    store_->GetSectionCaptions()->SaveToFile(treeFile);
    TStringList tree;
    tree.LoadFromFile(treeFile);
    AlberoImpostazioni->clear();
    for (int i = 0; i < tree.Count(); ++i) {
        new QTreeWidgetItem(AlberoImpostazioni, QStringList(Q(tree[i])));
    }

    // Has to precede any SavePage. Leaving a page writes to the store straight away, and reject()
    // can undo that only with a snapshot taken earlier.
    store_->SaveBackup();

    for (TFlatPanel* panel : {PnlColSezione, PnlColAlbero}) {
        SetFlatPanelColorBy(panel, DarkenColor(TitleColor, 20), 40);
    }

    if (AlberoImpostazioni->topLevelItemCount() > 0) {
        int start = startPage_.empty() ? 0 : store_->IndexOfSection(startPage_);
        // A start page that is not found, or whose index lies beyond the tree, opens the first
        // page instead.
        if (start < 0 || start >= AlberoImpostazioni->topLevelItemCount()) start = 0;
        SelectTreeItem(start);
        // Called directly because the selection above is ignored while opening_ is set.
        BuildPage(start);
        LoadPage();
    }
    opening_ = false;
}

void TFormImpostazioni::AlberoImpostazioniChange() {
    if (opening_ || store_ == nullptr) return;
    QTreeWidgetItem* item = AlberoImpostazioni->currentItem();
    if (item == nullptr) return;
    const int index = AlberoImpostazioni->indexOfTopLevelItem(item);
    // Selecting the page already shown does nothing, which avoids a pointless save and rebuild.
    if (index == pageBuilt_) return;
    // Must come before BuildPage, which clears the rows and deletes the editors that hold the
    // user's input.
    SavePage();
    BuildPage(index);
    LoadPage();
}

// The search descends into the row widgets, because an editor is a child of its row and not of the
// page. It depends on the "Edit_" name that BuildPage assigns.
QWidget* TFormImpostazioni::Editor(std::string_view key) const {
    return PnlImpostazioni->findChild<QWidget*>(Q("Edit_" + std::string(key)));
}

void TFormImpostazioni::BuildPage(int index) {
    // The rows hold plain pointers to editors that are deleted a few lines below, so they are
    // dropped first.
    rows_.clear();
    // From here until LoadPage finishes, SavePage does nothing, so half-built editors cannot
    // overwrite stored values.
    pageLoaded_ = -1;
    auto* rowsLayout = static_cast<QVBoxLayout*>(PnlImpostazioni->layout());
    // The direct children are the rows and the spacer; deleting a row also deletes its caption and
    // editor. They are deleted at once, because old editors still waiting for deletion could be
    // found by Editor() when both pages share a key.
    for (QWidget* child : PnlImpostazioni->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        rowsLayout->removeWidget(child);
        delete child;
    }
    pageBuilt_ = index;
    const std::string section = store_->GetSectionName(index);
    QTreeWidgetItem* item = AlberoImpostazioni->topLevelItem(index);
    LblSezione->setText(item != nullptr ? item->text(0) : QString());

    std::unique_ptr<TStringList> keys = store_->GetSectionKeys(section);
    const QFontMetrics metrics(font());
    // Every caption gets the width of the widest one, so that the editors line up in a column.
    int captionWidth = 0;
    for (int i = 0; i < keys->Count(); ++i) {
        captionWidth = std::max(
            captionWidth, metrics.horizontalAdvance(Q(store_->GetCaption(section, (*keys)[i]))));
    }

    const std::string pageHint = store_->GetConfigText(section, "Hint", "");
    PnlHint->setVisible(!pageHint.empty());
    HintBox->Lines().Clear();
    if (!pageHint.empty()) HintBox->Lines().Add(pageHint);
    HintBox->Update();

    for (int i = 0; i < keys->Count(); ++i) {
        const std::string& key = (*keys)[i];
        const int type = store_->GetFieldType(section, key);
        const std::string hint = store_->GetHint(section, key);
        const int fieldWidth = store_->GetFieldWidth(section, key);

        auto* row = new QWidget(PnlImpostazioni);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(7, 3, 3, 3);
        line->setSpacing(10);
        auto* caption = new TLabel(Q(store_->GetCaption(section, key)), row);
        caption->setMinimumWidth(captionWidth);
        if (!hint.empty()) caption->setToolTip(Q(hint));
        line->addWidget(caption);

        // Stays null for a type without an editor. The row then shows just its caption, and
        // loading and saving skip it.
        QWidget* editor = nullptr;
        const TSettingEditorKind* kind = FindSettingEditorKind(type);
        if (kind != nullptr) {
            auto* editorLine = new QHBoxLayout;
            editorLine->setSpacing(0);
            line->addLayout(editorLine);
            editor = kind->make(TSettingRow{*this, *store_, section, key}, row, editorLine);
            editor->setObjectName(Q("Edit_" + key));
            // The setting's width is what the editor takes when there is room; a narrow window
            // narrows it rather than hiding it behind a scroll bar.
            if (fieldWidth > 0) {
                // Replaces the minimum width chosen by the make function. A setting width of 200
                // lets the editor range from 80 to 200, while a width of 50 fixes it at 50.
                editor->setMinimumWidth(std::min(fieldWidth, 80));
                editor->setMaximumWidth(fieldWidth);
                editor->setSizePolicy(QSizePolicy::Expanding,
                                      editor->sizePolicy().verticalPolicy());
            }
            if (!hint.empty()) editor->setToolTip(Q(hint));
        }
        line->addStretch();
        // The list follows the order of the keys, unlike the layout. The row starts as not loaded
        // and becomes savable in LoadPage.
        rows_.push_back({key, type, editor, false});
        // Each row goes above the rows before it.
        rowsLayout->insertWidget(0, row);
    }
    auto* spacer = new QWidget(PnlImpostazioni);
    spacer->setFixedHeight(kSpacerHeight);
    // Inserted last at position 0, so the gap ends up on top: keys A, B and C give spacer, C, B, A
    // and then the stretch.
    rowsLayout->insertWidget(0, spacer);
}

// Needs a page from BuildPage. Errors are handled row by row, so one bad value costs only its own
// row.
void TFormImpostazioni::LoadPage() {
    if (pageBuilt_ < 0) return;
    const std::string section = store_->GetSectionName(pageBuilt_);
    for (Row& row : rows_) {
        row.loaded = false;
        const TSettingEditorKind* kind = FindSettingEditorKind(row.type);
        if (row.editor == nullptr || kind == nullptr) continue;
        row.editor->setEnabled(true);
        try {
            kind->load(TSettingRow{*this, *store_, section, row.key}, row.editor);
            // Reached only when the load did not raise, so a failed row keeps the false set above
            // and SavePage passes over it.
            row.loaded = true;
        } catch (const Exception& error) {
            // The row stays empty and is not saved; the other rows still load.
            row.editor->setEnabled(false);
            row.editor->setProperty(kNoValueProperty, true);
            ShowErrorBox(error.Message());
        }
    }
    // Set even when some rows failed, because the rows that did load must still be saved.
    pageLoaded_ = pageBuilt_;
}

// Writes each loaded row whether or not it was changed. It uses pageLoaded_ and not the tree's
// current item, which already points to the new page when the user switches. An exception from a
// save is not caught here, so the rows after it stay unwritten.
void TFormImpostazioni::SavePage() {
    if (pageLoaded_ < 0 || store_ == nullptr) return;
    const std::string section = store_->GetSectionName(pageLoaded_);
    for (const Row& row : rows_) {
        const TSettingEditorKind* kind = FindSettingEditorKind(row.type);
        if (!row.loaded || row.editor == nullptr || kind == nullptr) continue;
        kind->save(TSettingRow{*this, *store_, section, row.key}, row.editor);
    }
}

void TFormImpostazioni::BtnConfermaClick() {
    // Only the page on screen needs saving, since the others were saved when the user left them.
    // If this raises, the lines below do not run and the dialog stays open.
    SavePage();
    // Tells a later reject() that the dialog was confirmed, so it does not put the snapshot back
    // over the saved values.
    closing_ = true;
    done(mrOk);
}

void TFormImpostazioni::BtnAnnullaClick() {
    reject();
}

void TFormImpostazioni::reject() {
    // The close box, Esc and "Annulla" all put the snapshot back.
    if (!closing_) {
        // Set before restoring, so a repeated call goes straight to done() and the snapshot is put
        // back once.
        closing_ = true;
        if (store_ != nullptr) store_->RestoreBackup();
    }
    done(mrCancel);
}

// Runs on each change of the text, so "12x" turns into "0" as soon as the x is typed. Setting "0"
// fires the signal again, but that text is a number, so the second call changes nothing.
void TFormImpostazioni::NumberChange(QObject* editor) {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit == nullptr) return;
    double value;
    if (!TryStrToFloat(S(edit->text()), value)) edit->setText("0");
}

void TFormImpostazioni::ComboColorButtonClick(QObject* editor) {
    auto* widget = qobject_cast<QWidget*>(editor);
    if (widget == nullptr) return;
    // Starts from the colour the editor holds now, or from black if it has none. Accepting changes
    // just the editor; the store gets the colour when the page is saved.
    QColorDialog dialog(ColorFromNumber(widget->property("Color").toInt()), this);
    dialog.setObjectName("SceltaColore");
    if (ShowModal(dialog) == QDialog::Accepted) SetEditorColor(widget, dialog.currentColor());
}

TFormImpostazioniCustom::TFormImpostazioniCustom(QWidget* owner) : TFormImpostazioni(owner) {
    setObjectName("FormImpostazioniCustom");
}

// Returns a list for any key, left empty when the key lacks the prefix. The prefix is compared
// without regard to case, and what follows it is the document type: "FormatoStampaXyz" asks the
// lister for "Xyz".
std::unique_ptr<TStringList> TFormImpostazioniCustom::GetChoiceList(std::string_view key) {
    auto list = std::make_unique<TStringList>();
    constexpr std::string_view prefix = "FormatoStampa";
    if (key.size() >= prefix.size() && SameText(key.substr(0, prefix.size()), prefix)) {
        // Added ahead of the lister's names, so it is the first entry even when no lister is
        // registered.
        list->Add("Predefinito");
        if (PrintFormatLister()) {
            for (const std::string& name :
                 PrintFormatLister()(std::string(key.substr(prefix.size()))))
                list->Add(name);
        }
    }
    return list;
}

TFormImpostazioniCustom* ImpostazioniCustom::Create() {
    // Created without an owner. ShowSettings schedules the deletion, so a caller that does not go
    // through it has to delete the dialog itself.
    return SafeCreateForm<TFormImpostazioniCustom, TCreateFailure::ExceptionBox>();
}
