// The check-list confirmation: an explanatory hint over a list of items with check boxes;
// "Conferma" gives the items left checked, in list order with the caller's objects. A locked
// list keeps every item checked; a single-choice list keeps at most the item checked last.
// The window is new for every use and frees itself afterwards.
#pragma once

#include <memory>
#include <string_view>

#include "Support/ModalForm.h"
#include "platform/base/StringList.h"

class QListWidget;
class QListWidgetItem;
class TBitBtn;
class THintBox;
class TPanel;

class TFormConfermaLista : public TModalForm {
    Q_OBJECT
public:
    explicit TFormConfermaLista(QWidget* owner = nullptr);

    // The checked items (objects shared with `items`, not owned), or nullptr when cancelled.
    std::unique_ptr<TStringList> Execute(std::string_view caption, std::string_view hint,
                                         const TStringList& items, bool allChecked, bool locked,
                                         bool singleChoice, int width, int height, int hintHeight);

    void BtnSelezionaTuttiClick();
    void BtnInvertiSelezioneClick();
    void BtnConfermaClick();
    void BtnAnnullaClick();
    // The user toggled an item.
    void ListaClickCheck(QListWidgetItem* item);

    TPanel* PnlHint;
    THintBox* HintBox;
    QListWidget* Lista;
    TBitBtn* BtnSelezionaTutti;
    TBitBtn* BtnInvertiSelezione;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;

private:
    void SetAll(bool invert);
    bool locked_ = false;
    bool singleChoice_ = false;
    bool adjusting_ = false;
    std::vector<TObject*> objects_;
    std::unique_ptr<TStringList> result_;
};

namespace ConfermaLista {
// A new check list; a failure is shown in an error box and gives nullptr.
TFormConfermaLista* Create();
}  // namespace ConfermaLista
