// The date window: one day picked on a month calendar whose weeks start on Monday, or 0 when
// the user cancels. The calendar and the date field follow each other; the four scroll buttons
// move the calendar by a month or a year. The caller's prompt is shown above the calendar.
// Each use makes a new window, freed when it closes.
#pragma once

#include <QPointer>

#include "Support/Controlli.h"
#include "Support/ModalForm.h"
#include "platform/base/DateTime.h"

class QCalendarWidget;
class QDateEdit;

class TFormSelezioneData : public TModalForm {
    Q_OBJECT
public:
    explicit TFormSelezioneData(QWidget* owner = nullptr);

    // Shows the window modally: the chosen date on Conferma (or a double click on a day), else
    // the date 0.
    TDateTime ScegliData(const std::string& prompt);
    TDateTime DataScelta() const { return dataScelta_; }

    void FormShow();
    void GrigliaCalendarioChange();
    void EditDataChange();
    void BtnIndietroAnnoClick();
    void BtnIndietroMeseClick();
    void BtnAvantiMeseClick();
    void BtnAvantiAnnoClick();
    void BtnConfermaClick();
    void GrigliaCalendarioDblClick();
    void BtnAnnullaClick();

    TPanel* PnlTitolo;
    TLabel* CaptionCalendario;
    TBitBtn* BtnIndietroAnno;
    TBitBtn* BtnIndietroMese;
    TLabel* LabelMeseAnno;
    TBitBtn* BtnAvantiMese;
    TBitBtn* BtnAvantiAnno;
    QCalendarWidget* GrigliaCalendario;
    QDateEdit* EditData;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Sposta(int mesi);
    TDateTime dataScelta_ = 0;
    bool aggiornando_ = false;
};

extern QPointer<TFormSelezioneData> FormSelezioneData;

namespace SelezioneData {
TFormSelezioneData* Create();
}  // namespace SelezioneData

// QDate and the class library's dates.
TDateTime DaQDate(const QDate& data);
QDate AQDate(TDateTime data);
