// The settings dialog, generated from the settings template: a tree of one page per template
// section and, on the right, one row per setting of the shown section (a caption and an editor
// chosen by the setting's field type). Values reach the store when the user leaves a page and
// when the user confirms; the snapshot taken at opening is written back when the user cancels
// or closes the window.
//
// The dialog is the worked example of the form pattern (FormBuilder.h, README.md): its fixed
// components come from one table, and each row of a page from the table of editor kinds, which
// says per setting type how the editor is made, loaded and saved. Rows are laid out from the
// top, each above the rows before it, so a page lists its section's keys last first. A row whose
// stored value cannot be shown (a date that does not read) stays empty and disabled and is never
// saved, so a failed row never writes an empty value over a real one. Dates are read and written
// through the store's own date encoding.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Support/ModalForm.h"
#include "platform/base/StringList.h"

class QBoxLayout;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class TBitBtn;
class TConfigurazione;
class TFlatPanel;
class THintBox;
class TLabel;
class TPanel;

class TFormImpostazioni : public TModalForm {
    Q_OBJECT
public:
    explicit TFormImpostazioni(QWidget* owner = nullptr);
    ~TFormImpostazioni() override;

    // Keeps the store and the section to show first (empty: the first), runs the opening and
    // shows the dialog modally; the dialog is freed afterwards. Returns the modal result.
    int ShowSettings(TConfigurazione& store, std::string_view startPage);

    // The store for the window's placement.
    virtual TConfigurazione* GetConfigurazione();
    // Extra entries of a combo-box row, or nullptr.
    virtual std::unique_ptr<TStringList> GetChoiceList(std::string_view key);

    // Handlers.
    void FormShow();
    void AlberoImpostazioniChange();
    void BtnConfermaClick();
    void BtnAnnullaClick();
    // A number editor whose text is not a number shows "0".
    void NumberChange(QObject* editor);
    void ComboColorButtonClick(QObject* editor);

    // The section shown, -1 before the first page is built.
    int PageLoaded() const { return pageLoaded_; }
    // The editor of a key on the page shown (nullptr when there is none).
    QWidget* Editor(std::string_view key) const;

    std::string Language;  // empty: the program's language
    // Base colour of the two title panels (0x00BBGGRR).
    std::uint32_t TitleColor = 12299908;

    TPanel* Panel2;
    TPanel* AllineaPulsanti;
    TBitBtn* BtnAnnulla;
    TBitBtn* BtnConferma;
    TPanel* PnlSinistro;
    TPanel* Panel1;
    TFlatPanel* PnlColAlbero;
    QTreeWidget* AlberoImpostazioni;
    QSplitter* Splitter;
    TPanel* PnlLavoro;
    TPanel* PnlTtlSezione;
    TFlatPanel* PnlColSezione;
    TLabel* LblSezione;
    TPanel* PnlHint;
    TPanel* Panel3;
    THintBox* HintBox;
    TPanel* PnlImpostazioniOuter;
    QScrollArea* ScrollImpostazioni;
    QWidget* PnlImpostazioni;
    TFormPlacement* FormPlacement;

    // The close box, Esc and "Annulla": the snapshot goes back into the store.
    void reject() override;

private:
    struct Row {
        std::string key;
        int type = 0;
        QWidget* editor = nullptr;
        // The value was shown; only such rows are saved.
        bool loaded = false;
    };
    void BuildPage(int index);
    void LoadPage();
    void SavePage();
    void SelectTreeItem(int index);

    TConfigurazione* store_ = nullptr;
    std::string startPage_;
    int pageLoaded_ = -1;
    int pageBuilt_ = -1;
    std::vector<Row> rows_;
    bool opening_ = false;
    bool closing_ = false;
};

// The program's dialog: print-format lists for the "FormatoStampa" settings (F1 help comes
// with every dialog).
class TFormImpostazioniCustom : public TFormImpostazioni {
    Q_OBJECT
public:
    explicit TFormImpostazioniCustom(QWidget* owner = nullptr);
    std::unique_ptr<TStringList> GetChoiceList(std::string_view key) override;
};

// The print formats of a document type, as the main window lists them; registered by the main
// window at start (none registered: only "Predefinito" is offered).
using TPrintFormatLister = std::function<std::vector<std::string>(const std::string& docType)>;
void SetPrintFormatLister(TPrintFormatLister lister);

// What an editor kind works on: the dialog, the store and the setting of one row.
struct TSettingRow {
    TFormImpostazioni& form;
    TConfigurazione& store;
    const std::string& section;
    const std::string& key;
};
// How the dialog shows and stores one setting type: `make` builds the editor (and what goes
// with it, such as an up-down control or a "..." button) into the row's line; `load` shows the
// stored value and raises when it cannot; `save` writes the editor's value back.
struct TSettingEditorKind {
    int type;
    QWidget* (*make)(const TSettingRow& row, QWidget* parent, QBoxLayout* line);
    void (*load)(const TSettingRow& row, QWidget* editor);
    void (*save)(const TSettingRow& row, QWidget* editor);
};
// The kind of a field type, nullptr for the types without an editor (TIME, unknown types).
const TSettingEditorKind* FindSettingEditorKind(int type);

namespace ImpostazioniCustom {
// A new settings dialog; a failure is shown in an error box and gives nullptr.
TFormImpostazioniCustom* Create();
}  // namespace ImpostazioniCustom

// "File PDF(*.PDF)|*.pdf" for "pdf"; "" for no extension.
std::string FileSettingFilter(std::string_view ext);
