// The three filter dialogs of the document lists ("Filtra per periodo", "Filtra per cliente",
// "Filtra per pagamento") and the toggle-button rule both list windows follow: pressing a
// filter button opens its dialog and takes its answer, a cancelled dialog raises that button
// again and clears only its own filter, raising the button clears the filter without a
// dialog. The caller rebuilds its list afterwards.
#pragma once

#include <optional>
#include <string>

#include "Support/ModalForm.h"
#include "archive/ElencoFiltrato.h"

class QAbstractButton;
class QMenu;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TDataSet;
class TDateEdit;
class TGroupBox;

// Conferma and Annulla, shared by the three dialogs.
class TFormFiltroBase : public TModalForm {
    Q_OBJECT
public:
    using TModalForm::TModalForm;
    void BtnConfermaClick();
    void BtnAnnullaClick();

    TBitBtn* BtnConferma = nullptr;
    TBitBtn* BtnAnnulla = nullptr;

protected:
    // The buttons' row and the form's fixed dialog border, after the form's own controls.
    void Completa();
};

class TFormFiltraPeriodo : public TFormFiltroBase {
    Q_OBJECT
public:
    explicit TFormFiltraPeriodo(QWidget* owner = nullptr);
    void FormShow();
    // The dates typed; false when either is not a date.
    bool Periodo(TDateTime& inizio, TDateTime& fine) const;

    int AnnoProposto = 0;
    TGroupBox* GrpPeriodo;
    TDateEdit* EditDataStart;
    TDateEdit* EditDataStop;

protected:
    void showEvent(QShowEvent* event) override;
};

class TFormFiltraCliente : public TFormFiltroBase {
    Q_OBJECT
public:
    TFormFiltraCliente(TDataSet& clienti, QWidget* owner = nullptr);
    void FormShow();
    // The chosen customer; none for the first entry "Tutti i clienti".
    std::optional<std::string> Cliente() const;

    TGroupBox* GrpCliente;
    TComboBox* EditDenominazione;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDataSet& clienti_;
};

class TFormFiltraPagato : public TFormFiltroBase {
    Q_OBJECT
public:
    explicit TFormFiltraPagato(QWidget* owner = nullptr);

    TGroupBox* GrpPagato;
    TCheckBox* CbPagato;
};

// The toggle rule for each filter button; `pulsante` is the (checkable) button after its click.
void FiltraPeriodo(QAbstractButton& pulsante, int anno, TFiltroDocumenti& filtro);
void FiltraCliente(QAbstractButton& pulsante, TDataSet& clienti, TFiltroDocumenti& filtro);
void FiltraPagato(QAbstractButton& pulsante, TFiltroDocumenti& filtro);

// The e-invoice menu "Fatture elettroniche", "Fatture standard", "Tutte le fatture": one
// choice, ticked, pressing or raising the button. `voce` is the menu index.
void FiltraElettronica(QAbstractButton& pulsante, QMenu& menu, int voce, TFiltroDocumenti& filtro);
// Fills the menu with its three entries, each calling `scelta` with its index.
void CreaMenuElettronica(QMenu& menu, std::function<void(int)> scelta);
