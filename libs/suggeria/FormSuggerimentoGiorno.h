// The tip-of-the-day window: one tip at a time, the buttons to page through the tips and the
// choice of showing them when the program starts.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TFormSuggerimentoGiorno : public QDialog {
public:
    // `tips` must not be empty; `first` is taken modulo their number.
    TFormSuggerimentoGiorno(std::vector<std::string> tips, int first, bool showAtStart,
                            QWidget* parent = nullptr);

    QLabel* LblTitolo;
    QLabel* LblSuggerimento;
    QLabel* LblNumero;
    QCheckBox* ChkMostraAllAvvio;
    QPushButton* BtnPrecedente;
    QPushButton* BtnSuccessivo;
    QPushButton* BtnChiudi;

    void BtnPrecedenteClick();
    void BtnSuccessivoClick();

    int Corrente() const { return corrente_; }
    bool MostraAllAvvio() const;

private:
    void Mostra();

    std::vector<std::string> tips_;
    int corrente_ = 0;
};
