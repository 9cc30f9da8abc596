// The progress window of long runs: a status line, a bar and, when the run can stop, an
// "Annulla" button that asks whether to stop. It is not modal: the run keeps the rest of the
// program usable by letting the application process its events between steps, and reads
// Interrotto() to know whether to abandon. Closing the window frees it.
#pragma once

#include <QDialog>
#include <string_view>

class QProgressBar;
class TBitBtn;
class TLabel;

class TFormAvanzamento : public QDialog {
    Q_OBJECT
public:
    explicit TFormAvanzamento(QWidget* owner = nullptr);

    // Caption and first status, then shows the window (not modally).
    void Avvia(std::string_view caption, std::string_view status, bool canStop);
    // Sets the maximum before the position, then the status, and repaints at once.
    void Aggiorna(std::string_view status, int position, int maximum);
    bool Interrotto() const { return stopRequested_; }

    void BtnInterrompiClick();

    TLabel* LblAvanzamento;
    QProgressBar* Avanzamento;
    TBitBtn* BtnInterrompi;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool canStop_ = false;
    bool stopRequested_ = false;
};

namespace Avanzamento {
// A new progress window; a failure goes to the error report entry and gives nullptr.
TFormAvanzamento* Create();
}  // namespace Avanzamento
