// The small registries on the common table form: VAT rates, contributions (welfare funds and
// withholdings applied to documents), units of measure, the print wordings (their texts only)
// and the comments and payment terms. Each window edits one table of the main data module and
// writes its file after every change (the base's cycle); only the contributions replace it.
//
// The forms work on the data module they are given; the openers use the program's one (DC),
// show the window modally and free it. Main thread only.
#pragma once

#include <string>

#include "registries/TabellaBase.h"

class QComboBox;
class TCheckBox;
class TComboBox;
class TDC;
class TEdit;
class TGroupBox;
class TMemo;
class TRxCalcEdit;
class TRxSpinEdit;

class TFormAliquoteIva : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormAliquoteIva(TDC& dc, QWidget* owner = nullptr);
    TDataSet* Tabella() override;
    std::string Titolo() override { return "Elenco Aliquote Iva"; }
    // Every lookup of a rate is by its code, so a code names one rate: an add or a rename to a
    // code already used is refused (rows that already repeat one still load and show).
    bool ModificaConsentita(unsigned char tipo) override;

    TEdit* EditS_CodiceIva;
    TRxCalcEdit* EditS_IVA;
    TEdit* EditS_DicituraIva;
    TComboBox* EditKS_EsigibilitaIva;
    TComboBox* EditKS_Natura;
    TEdit* EditS_RiferimentoNormativo;
    TRxSpinEdit* EditS_Ordine;

private:
    TDC& dc_;
};

class TFormContributi : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormContributi(TDC& dc, QWidget* owner = nullptr);
    TDataSet* Tabella() override;
    std::string Titolo() override { return "Elenco Contributi"; }
    bool Modifica(unsigned char tipo) override;
    bool ModificaConsentita(unsigned char tipo) override;
    void MostraRecord() override;
    void AllaVisualizzazione() override;

    // Documents refer to a contribution by its id, so an id is never given twice: the next is
    // one more than the highest of the table and of the highest ever given, which the settings
    // keep (section "Contributi", key "UltimoIdContributo").
    int ProssimoIdContributo();

    TEdit* EditS_DescContributo;
    TEdit* EditS_LabelContributo;
    TEdit* EditS_Dicitura;
    TRxCalcEdit* EditS_Aliquota;
    TComboBox* EditKS_TipoCassa;
    TCheckBox* EditB_IvaSuContributi;
    TCheckBox* EditB_RitenutaSuContributi;
    TCheckBox* EditB_RitenutaEnasarcoSuContributi;
    TCheckBox* EditB_ContributiCorpoFattura;
    TRxCalcEdit* EditS_Ritenuta;
    TRxCalcEdit* EditS_RitenutaSul;
    TComboBox* EditKS_TipoRitenuta;
    TComboBox* EditS_CausalePagamento;
    TRxCalcEdit* EditS_RitenutaEnasarco;
    TRxCalcEdit* EditS_RitenutaEnasarcoSul;

private:
    TDC& dc_;
};

class TFormUnitaMisura : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormUnitaMisura(TDC& dc, QWidget* owner = nullptr);
    TDataSet* Tabella() override;
    std::string Titolo() override { return "Unità di misura"; }

    TEdit* EditS_Unita;
    TEdit* EditS_Descrizione;

private:
    TDC& dc_;
};

class TFormDiciture : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormDiciture(TDC& dc, QWidget* owner = nullptr);
    TDataSet* Tabella() override;
    std::string Titolo() override { return "Diciture stampa"; }
    // The window only changes texts: no add or delete button. Identifiers of the built-in
    // wordings that the table lacks are added with their default text first, so that every
    // wording can be changed here.
    void AllaVisualizzazione() override;

    TEdit* EditS_IdDicitura;
    TEdit* EditS_Dicitura;

private:
    TDC& dc_;
};

class TFormCommenti : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormCommenti(TDC& dc, QWidget* owner = nullptr);
    TDataSet* Tabella() override;
    std::string Titolo() override { return "Commenti, note e modalità di pagamento"; }

    TEdit* EditS_IdCommento;
    TComboBox* EditKS_IdTipologia;
    TMemo* EditS_Commento;

private:
    TDC& dc_;
};

namespace AliquoteIva {
TFormAliquoteIva* Create(QWidget* owner = nullptr);
}
namespace Contributi {
TFormContributi* Create(QWidget* owner = nullptr);
}
namespace UnitaMisura {
TFormUnitaMisura* Create(QWidget* owner = nullptr);
}
namespace Diciture {
TFormDiciture* Create(QWidget* owner = nullptr);
}
namespace Commenti {
TFormCommenti* Create(QWidget* owner = nullptr);
}

// The openers: the window shown modally over `owner` and freed; the modal result (mrCancel
// when it could not be created). After the units window the data module's unit texts are
// rebuilt, so item windows opened later offer the new units.
int MostraAliquoteIva(QWidget* owner);
int MostraContributi(QWidget* owner);
int MostraUnitaMisura(QWidget* owner);
int MostraDiciture(QWidget* owner);
int MostraCommenti(QWidget* owner);
