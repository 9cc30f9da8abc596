// The reminder window: one note with its title, text, due day and hour and the symbol of its
// priority (0 green, 1 yellow, 2 red, none for any other value). The notes pane shows it on a
// double click and the note alarms when they fire. Each use makes a new window, which is freed
// when it closes.
#pragma once

#include <QPointer>

#include "Support/Controlli.h"
#include "Support/ModalForm.h"
#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"

class TFormPromemoria : public TModalForm {
    Q_OBJECT
public:
    explicit TFormPromemoria(QWidget* owner = nullptr);

    // Fills the window and shows it modally.
    int MostraPromemoria(const std::string& titolo, const TStringList& righe, int priorita,
                         TDateTime data, TDateTime ora);
    // Leaves visible only the symbol of the priority.
    void MostraPriorita(int priorita);
    void BtnOkClick();

    TFlatTitlebar* BarraTitolo;
    TPanel* PannelloAiuto;
    TLabel* LabelGiorno;
    TLabel* LabelOra;
    TLabel* ImmagineVerde;
    TLabel* ImmagineGiallo;
    TLabel* ImmagineRosso;
    TLabel* LabelTitolo;
    TMemo* Testo;
    TBitBtn* BtnOk;
};

extern QPointer<TFormPromemoria> FormPromemoria;

namespace Promemoria {
// A new window into FormPromemoria; nullptr (after the error report) when it fails.
TFormPromemoria* Create();
}  // namespace Promemoria
