#include "Support/SettingsDialog.h"

#include <QAction>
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
#include "Support/HintBox.h"
#include "Support/Lingua.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/UserPlacement.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

QPointer<TFormImpostazioniCustom> FormImpostazioniCustom;

namespace {

constexpr int kRowHeight = 28;
constexpr int kSpacerHeight = 5;
constexpr char kNoValueProperty[] = "zvRowNotLoaded";

TPrintFormatLister& PrintFormatLister() {
    static TPrintFormatLister lister;
    return lister;
}

// Windows colour numbers are 0x00BBGGRR.
QColor ColorFromNumber(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
int NumberFromColor(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void SetEditorColor(QWidget* editor, const QColor& color) {
    editor->setProperty("Color", NumberFromColor(color));
    editor->setStyleSheet(QString("background-color: %1").arg(color.name()));
}

// A date as the store or an older program wrote it: a day number, or a date text in the short
// date format. False when it is neither.
bool ReadStoredDate(const std::string& text, TDateTime& date) {
    if (text.empty()) {
        date = EncodeDate(1899, 1, 1);
        return true;
    }
    int day = 0;
    if (TryStrToInt(Trim(text), day)) {
        date = day;
        return true;
    }
    return TryStrToDate(Trim(text), date);
}

QDate ToQDate(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return QDate(y, m, d);
}

// The up-down control of a number row: steps of 1 within 0 to 100, as the buddy's position.
QWidget* MakeUpDown(QWidget* parent, TEdit* buddy) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto step = [buddy](int delta) {
        const int position = static_cast<int>(StrToFloatDef(S(buddy->text()), 0));
        buddy->setText(Q(IntToStr(std::clamp(position + delta, 0, 100))));
    };
    for (int delta : {1, -1}) {
        auto* button = new QToolButton(box);
        button->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setFixedSize(16, 11);
        QObject::connect(button, &QToolButton::clicked, box, [step, delta] { step(delta); });
        layout->addWidget(button);
    }
    box->setFixedSize(16, 22);
    return box;
}

}  // namespace

void SetPrintFormatLister(TPrintFormatLister lister) {
    PrintFormatLister() = std::move(lister);
}

std::string FileSettingFilter(std::string_view ext) {
    if (ext.empty()) return "";
    const std::string upper = UpperCase(ext);
    return "File " + upper + "(*." + upper + ")|*." + std::string(ext);
}

TFormImpostazioni::TFormImpostazioni(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormImpostazioni");
    setWindowTitle(Q("Impostazioni"));
    resize(580, 423);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter = new QSplitter(this);
    Splitter->setObjectName("Splitter");
    PnlSinistro = new TPanel(Splitter);
    PnlSinistro->setObjectName("PnlSinistro");
    auto* left = new QVBoxLayout(PnlSinistro);
    left->setContentsMargins(0, 0, 0, 0);
    Panel1 = new TPanel(PnlSinistro);
    Panel1->setObjectName("Panel1");
    auto* panel1 = new QVBoxLayout(Panel1);
    panel1->setContentsMargins(0, 0, 0, 0);
    panel1->setSpacing(0);
    PnlColAlbero = new TFlatPanel(Panel1);
    PnlColAlbero->setObjectName("PnlColAlbero");
    PnlColAlbero->setFixedHeight(23);
    AlberoImpostazioni = new QTreeWidget(Panel1);
    AlberoImpostazioni->setObjectName("AlberoImpostazioni");
    AlberoImpostazioni->setHeaderHidden(true);
    AlberoImpostazioni->setRootIsDecorated(false);
    AlberoImpostazioni->setEditTriggers(QAbstractItemView::NoEditTriggers);
    panel1->addWidget(PnlColAlbero);
    panel1->addWidget(AlberoImpostazioni, 1);
    left->addWidget(Panel1);
    PnlSinistro->resize(182, PnlSinistro->height());

    PnlLavoro = new TPanel(Splitter);
    PnlLavoro->setObjectName("PnlLavoro");
    auto* work = new QVBoxLayout(PnlLavoro);
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    PnlTtlSezione = new TPanel(PnlLavoro);
    PnlTtlSezione->setObjectName("PnlTtlSezione");
    auto* title = new QHBoxLayout(PnlTtlSezione);
    title->setContentsMargins(0, 0, 0, 0);
    PnlColSezione = new TFlatPanel(PnlTtlSezione);
    PnlColSezione->setObjectName("PnlColSezione");
    PnlColSezione->setFixedHeight(23);
    auto* titleText = new QHBoxLayout(PnlColSezione);
    titleText->setContentsMargins(6, 0, 6, 0);
    LblSezione = new TLabel(PnlColSezione);
    LblSezione->setObjectName("LblSezione");
    titleText->addWidget(LblSezione);
    title->addWidget(PnlColSezione);
    PnlHint = new TPanel(PnlLavoro);
    PnlHint->setObjectName("PnlHint");
    PnlHint->setFixedHeight(96);
    auto* hint = new QVBoxLayout(PnlHint);
    Panel3 = new TPanel(PnlHint);
    Panel3->setObjectName("Panel3");
    auto* panel3 = new QVBoxLayout(Panel3);
    panel3->setContentsMargins(0, 0, 0, 0);
    HintBox = new THintBox(Panel3);
    HintBox->setObjectName("HintBox");
    panel3->addWidget(HintBox);
    hint->addWidget(Panel3);
    PnlImpostazioniOuter = new TPanel(PnlLavoro);
    PnlImpostazioniOuter->setObjectName("PnlImpostazioniOuter");
    auto* outer = new QVBoxLayout(PnlImpostazioniOuter);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollImpostazioni = new QScrollArea(PnlImpostazioniOuter);
    ScrollImpostazioni->setObjectName("ScrollImpostazioni");
    PnlImpostazioni = new QWidget;
    PnlImpostazioni->setObjectName("PnlImpostazioni");
    auto* rows = new QVBoxLayout(PnlImpostazioni);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addStretch();
    ScrollImpostazioni->setWidget(PnlImpostazioni);
    ScrollImpostazioni->setWidgetResizable(false);
    outer->addWidget(ScrollImpostazioni);
    work->addWidget(PnlTtlSezione);
    work->addWidget(PnlHint);
    work->addWidget(PnlImpostazioniOuter, 1);
    Splitter->setSizes({182, 398});

    Panel2 = new TPanel(this);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(37);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->addStretch();
    AllineaPulsanti = new TPanel(Panel2);
    AllineaPulsanti->setObjectName("AllineaPulsanti");
    auto* buttons = new QHBoxLayout(AllineaPulsanti);
    buttons->setContentsMargins(0, 0, 0, 0);
    BtnConferma = new TBitBtn(Q("Conferma"), AllineaPulsanti);
    BtnConferma->setObjectName("BtnConferma");
    BtnConferma->setToolTip(Q("Salva le impostazioni e chiude la finestra"));
    BtnConferma->setDefault(true);
    BtnAnnulla = new TBitBtn(Q("Annulla"), AllineaPulsanti);
    BtnAnnulla->setObjectName("BtnAnnulla");
    BtnAnnulla->setToolTip(Q("Chiude la finestra, senza effettuare modifiche."));
    buttons->addWidget(BtnConferma);
    buttons->addWidget(BtnAnnulla);
    bottom->addWidget(AllineaPulsanti);

    layout->addWidget(Splitter, 1);
    layout->addWidget(Panel2);

    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*FormPlacement, *this);

    QObject::connect(BtnConferma, &QPushButton::clicked, this, [this] { BtnConfermaClick(); });
    QObject::connect(BtnAnnulla, &QPushButton::clicked, this, [this] { BtnAnnullaClick(); });
    QObject::connect(AlberoImpostazioni, &QTreeWidget::currentItemChanged, this,
                     [this] { AlberoImpostazioniChange(); });
}

TFormImpostazioni::~TFormImpostazioni() = default;

TConfigurazione* TFormImpostazioni::GetConfigurazione() {
    return ::GetConfigurazione();
}

std::unique_ptr<TStringList> TFormImpostazioni::GetChoiceList(std::string_view) {
    return nullptr;
}

int TFormImpostazioni::ShowSettings(TConfigurazione& store, std::string_view startPage) {
    store_ = &store;
    startPage_ = startPage;
    FormShow();
    const int result = ShowModal(*this);
    deleteLater();
    return result;
}

void TFormImpostazioni::SelectTreeItem(int index) {
    AlberoImpostazioni->clearSelection();
    QTreeWidgetItem* item = AlberoImpostazioni->topLevelItem(index);
    if (item == nullptr) return;
    AlberoImpostazioni->setCurrentItem(item);
    item->setSelected(true);
}

void TFormImpostazioni::FormShow() {
    if (store_ == nullptr) return;
    opening_ = true;
    const std::string language = Language.empty() ? CurrentLanguage() : Language;
    if (!language.empty()) ApplyLanguage(this, language);

    // The installed languages, for a "Lingua" setting of a choice type.
    TStringList languages = ListLanguages();
    languages.SaveToFile(PathJoin(store_->GetConfigDir(), "Lingua.lst"));

    const std::string treeFile = PathJoin(UserDataTempDir(), "SettingsTree.ini");
    store_->GetSectionCaptions()->SaveToFile(treeFile);
    TStringList tree;
    tree.LoadFromFile(treeFile);
    AlberoImpostazioni->clear();
    for (int i = 0; i < tree.Count(); ++i) {
        new QTreeWidgetItem(AlberoImpostazioni, QStringList(Q(tree[i])));
    }

    store_->SaveBackup();

    for (TFlatPanel* panel : {PnlColSezione, PnlColAlbero}) {
        SetFlatPanelColorBy(panel, DarkenColor(TitleColor, 20), 40);
    }

    if (AlberoImpostazioni->topLevelItemCount() > 0) {
        int start = startPage_.empty() ? 0 : store_->IndexOfSection(startPage_);
        if (start < 0 || start >= AlberoImpostazioni->topLevelItemCount()) start = 0;
        SelectTreeItem(start);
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
    if (index == pageBuilt_) return;
    SavePage();
    BuildPage(index);
    LoadPage();
}

QWidget* TFormImpostazioni::Editor(std::string_view key) const {
    return PnlImpostazioni->findChild<QWidget*>(Q("Edit_" + std::string(key)));
}

void TFormImpostazioni::BuildPage(int index) {
    rows_.clear();
    pageLoaded_ = -1;
    auto* rowsLayout = static_cast<QVBoxLayout*>(PnlImpostazioni->layout());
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

    const int editorLeft = captionWidth + 7 + 10;
    int height = 0;
    int width = 0;
    for (int i = 0; i < keys->Count(); ++i) {
        const std::string& key = (*keys)[i];
        const int type = store_->GetFieldType(section, key);
        const std::string hint = store_->GetHint(section, key);
        const int fieldWidth = store_->GetFieldWidth(section, key);

        auto* row = new QWidget(PnlImpostazioni);
        row->setFixedHeight(kRowHeight);
        auto* caption = new TLabel(Q(store_->GetCaption(section, key)), row);
        caption->move(7, 6);
        if (!hint.empty()) caption->setToolTip(Q(hint));

        QWidget* editor = nullptr;
        QWidget* extra = nullptr;
        switch (type) {
            case tcIntero:
            case tcFloat: {
                auto* edit = new TEdit(row);
                extra = MakeUpDown(row, edit);
                QObject::connect(edit, &QLineEdit::textChanged, this,
                                 [this, edit] { NumberChange(edit); });
                edit->resize(105, 21);
                editor = edit;
                break;
            }
            case tcStringa:
                editor = new TEdit(row);
                editor->resize(121, 21);
                break;
            case tcStringaCifrata: {
                auto* edit = new TEdit(row);
                edit->setEchoMode(QLineEdit::Password);
                edit->setStyleSheet("lineedit-password-character: 42");
                edit->resize(121, 21);
                editor = edit;
                break;
            }
            case tcBooleano:
                editor = new TCheckBox(row);
                editor->resize(17, 17);
                break;
            case tcData:
            case tcDataOra: {
                auto* date = new QDateEdit(row);
                date->setCalendarPopup(true);
                date->setDisplayFormat("dd/MM/yyyy");
                date->setMinimumDate(QDate(1800, 1, 1));
                date->resize(110, 21);
                editor = date;
                break;
            }
            case tcCartella:
                editor = new TDirectoryEdit(row);
                editor->resize(200, 21);
                break;
            case tcFile: {
                auto* file = new TFileNameEdit(row);
                const std::string ext = store_->GetTemplateValue(section, key, "FileExt");
                if (!ext.empty()) file->Filter = FileSettingFilter(ext);
                file->resize(200, 21);
                editor = file;
                break;
            }
            case tcScelta:
            case tcSceltaFissa:
            case tcIndiceScelta: {
                auto* combo = new TComboBox(row);
                combo->setEditable(type == tcScelta);
                if (std::unique_ptr<TStringList> choices = GetChoiceList(key)) {
                    for (int c = 0; c < choices->Count(); ++c) combo->addItem(Q((*choices)[c]));
                }
                const std::string listFile = PathJoin(store_->GetConfigDir(), key + ".lst");
                if (FileExists(ResolvePath(listFile))) {
                    TStringList lines;
                    lines.LoadFromFile(ResolvePath(listFile));
                    for (int c = 0; c < lines.Count(); ++c) combo->addItem(Q(lines[c]));
                }
                combo->setCurrentIndex(-1);
                combo->resize(145, 21);
                editor = combo;
                break;
            }
            case tcColore: {
                auto* edit = new TEdit(row);
                edit->setReadOnly(true);
                QAction* pick = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
                pick->setText("...");
                pick->setObjectName("ComboColorButton");
                QObject::connect(pick, &QAction::triggered, this,
                                 [this, edit] { ComboColorButtonClick(edit); });
                edit->resize(121, 21);
                editor = edit;
                break;
            }
            default:
                break;  // no editor: the value is neither shown nor saved
        }
        if (editor != nullptr) {
            editor->setObjectName(Q("Edit_" + key));
            editor->move(editorLeft, type == tcBooleano ? 6 : 2);
            if (fieldWidth > 0) editor->resize(fieldWidth, editor->height());
            if (!hint.empty()) editor->setToolTip(Q(hint));
            int right = editor->x() + editor->width();
            if (extra != nullptr) {
                extra->move(right, 2);
                right = extra->x() + extra->width();
            }
            width = std::max(width, right);
        }
        rows_.push_back({key, type, editor, false});
        // Each row goes above the rows before it.
        rowsLayout->insertWidget(0, row);
        height += kRowHeight;
    }
    auto* spacer = new QWidget(PnlImpostazioni);
    spacer->setFixedHeight(kSpacerHeight);
    rowsLayout->insertWidget(0, spacer);
    PnlImpostazioni->resize(width + 14, height + kSpacerHeight + 6);
}

void TFormImpostazioni::LoadPage() {
    if (pageBuilt_ < 0) return;
    const std::string section = store_->GetSectionName(pageBuilt_);
    for (Row& row : rows_) {
        row.loaded = false;
        if (row.editor == nullptr) continue;
        QWidget* e = row.editor;
        e->setEnabled(true);
        try {
            switch (row.type) {
                case tcIntero:
                    static_cast<TEdit*>(e)->setText(
                        Q(IntToStr(store_->ReadInteger(section, row.key, 0))));
                    break;
                case tcFloat:
                    static_cast<TEdit*>(e)->setText(
                        Q(FloatToStr(store_->ReadFloat(section, row.key, 0))));
                    break;
                case tcStringa:
                case tcCartella:
                case tcFile:
                    static_cast<QLineEdit*>(e)->setText(
                        Q(store_->ReadString(section, row.key, "")));
                    break;
                case tcStringaCifrata:
                    static_cast<TEdit*>(e)->setText(Q(store_->ReadCrypted(section, row.key, "")));
                    break;
                case tcBooleano:
                    static_cast<TCheckBox*>(e)->setChecked(
                        store_->ReadBool(section, row.key, false));
                    break;
                case tcData:
                case tcDataOra: {
                    const std::string stored = store_->ReadString(section, row.key, "");
                    TDateTime date;
                    if (!ReadStoredDate(stored, date)) {
                        throw EConvertError("'" + stored + "' is not a valid date");
                    }
                    static_cast<QDateEdit*>(e)->setDate(ToQDate(date));
                    break;
                }
                case tcScelta: {
                    auto* combo = static_cast<TComboBox*>(e);
                    const QString text = Q(store_->ReadString(section, row.key, ""));
                    combo->setCurrentIndex(
                        combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
                    combo->setEditText(text);
                    break;
                }
                case tcSceltaFissa: {
                    auto* combo = static_cast<TComboBox*>(e);
                    combo->setCurrentIndex(
                        combo->findText(Q(store_->ReadString(section, row.key, "")),
                                        Qt::MatchExactly | Qt::MatchCaseSensitive));
                    break;
                }
                case tcIndiceScelta: {
                    auto* combo = static_cast<TComboBox*>(e);
                    const int index = store_->ReadInteger(section, row.key, 0);
                    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
                    break;
                }
                case tcColore:
                    SetEditorColor(e, ColorFromNumber(store_->ReadInteger(section, row.key, 0)));
                    break;
                default:
                    continue;
            }
            row.loaded = true;
        } catch (const Exception& error) {
            // The row stays empty and is not saved; the other rows still load.
            e->setEnabled(false);
            e->setProperty(kNoValueProperty, true);
            ShowErrorBox(error.Message());
        }
    }
    pageLoaded_ = pageBuilt_;
}

void TFormImpostazioni::SavePage() {
    if (pageLoaded_ < 0 || store_ == nullptr) return;
    const std::string section = store_->GetSectionName(pageLoaded_);
    for (const Row& row : rows_) {
        if (!row.loaded || row.editor == nullptr) continue;
        QWidget* e = row.editor;
        switch (row.type) {
            case tcIntero:
                store_->WriteInteger(section, row.key,
                                     StrToIntDef(S(static_cast<TEdit*>(e)->text()), 0));
                break;
            case tcFloat:
                store_->WriteFloat(section, row.key,
                                   StrToFloatDef(S(static_cast<TEdit*>(e)->text()), 0));
                break;
            case tcStringa:
            case tcCartella:
            case tcFile:
                store_->WriteString(section, row.key, S(static_cast<QLineEdit*>(e)->text()));
                break;
            case tcStringaCifrata:
                store_->WriteCrypted(section, row.key, S(static_cast<TEdit*>(e)->text()));
                break;
            case tcBooleano:
                store_->WriteBool(section, row.key, static_cast<TCheckBox*>(e)->isChecked());
                break;
            case tcData:
            case tcDataOra: {
                const QDate d = static_cast<QDateEdit*>(e)->date();
                store_->WriteDate(section, row.key, EncodeDate(d.year(), d.month(), d.day()));
                break;
            }
            case tcScelta:
                store_->WriteString(section, row.key, S(static_cast<TComboBox*>(e)->currentText()));
                break;
            case tcSceltaFissa: {
                auto* combo = static_cast<TComboBox*>(e);
                store_->WriteString(section, row.key,
                                    combo->currentIndex() >= 0 ? S(combo->currentText()) : "");
                break;
            }
            case tcIndiceScelta:
                store_->WriteInteger(section, row.key, static_cast<TComboBox*>(e)->currentIndex());
                break;
            case tcColore:
                store_->WriteInteger(section, row.key, e->property("Color").toInt());
                break;
            default:
                break;
        }
    }
}

void TFormImpostazioni::BtnConfermaClick() {
    SavePage();
    closing_ = true;
    done(mrOk);
}

void TFormImpostazioni::BtnAnnullaClick() {
    reject();
}

void TFormImpostazioni::reject() {
    // The close box, Esc and "Annulla" all put the snapshot back.
    if (!closing_) {
        closing_ = true;
        if (store_ != nullptr) store_->RestoreBackup();
    }
    done(mrCancel);
}

void TFormImpostazioni::NumberChange(QObject* editor) {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit == nullptr) return;
    double value;
    if (!TryStrToFloat(S(edit->text()), value)) edit->setText("0");
}

void TFormImpostazioni::ComboColorButtonClick(QObject* editor) {
    auto* widget = qobject_cast<QWidget*>(editor);
    if (widget == nullptr) return;
    QColorDialog dialog(ColorFromNumber(widget->property("Color").toInt()), this);
    dialog.setObjectName("SceltaColore");
    if (ShowModal(dialog) == QDialog::Accepted) SetEditorColor(widget, dialog.currentColor());
}

TFormImpostazioniCustom::TFormImpostazioniCustom(QWidget* owner) : TFormImpostazioni(owner) {
    setObjectName("FormImpostazioniCustom");
}

std::unique_ptr<TStringList> TFormImpostazioniCustom::GetChoiceList(std::string_view key) {
    auto list = std::make_unique<TStringList>();
    constexpr std::string_view prefix = "FormatoStampa";
    if (key.size() >= prefix.size() && SameText(key.substr(0, prefix.size()), prefix)) {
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
    try {
        FormImpostazioniCustom = new TFormImpostazioniCustom();
        return FormImpostazioniCustom;
    } catch (const Exception& e) {
        ShowErrorBox(e.Message());
        return nullptr;
    }
}
