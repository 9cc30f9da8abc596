// The price lists, the customer groups with their list, the customers' membership of groups,
// the discounts per customer and item, and the named transport presets: five registries on
// the common table form over tables of the main data module shared by every company.
//
// The price list "Standard" is the default list of every item, group and customer: it can be
// neither added again, renamed, deleted nor made by renaming another list. A list that items,
// groups or customers use is deleted or renamed only after a question that says how many use
// it; a rename carries the new name to them, since items would otherwise vanish from every
// list shown. Main thread only.
#pragma once

#include <string>

#include "registries/TabellaBase.h"

class TCheckBox;
class TComboBox;
class TDC;
class TEdit;
class TMemo;
class TRxCalcEdit;
class TRxSpinEdit;
class TSpeedButton;

// How many rows of the items, groups and customers name a price list.
struct TUsoListino {
    int articoli = 0;
    int gruppi = 0;
    int clienti = 0;
    int Totale() const { return articoli + gruppi + clienti; }
};
TUsoListino ContaUsoListino(TDC& dc, const std::string& listino);
// Renames the list in every item, group and customer that names it and saves those tables.
void RinominaListinoInUso(TDC& dc, const std::string& vecchio, const std::string& nuovo);

class TFormTabellaListini : public TFormTabellaBase {
    Q_OBJECT
public:
    static constexpr const char* ListinoStandard = "Standard";

    explicit TFormTabellaListini(TDC& dc, QWidget* owner = nullptr);
    TDataSet* Tabella() override;
    std::string Titolo() override { return "Elenco Listini"; }
    bool Modifica(unsigned char tipo) override;
    bool ModificaConsentita(unsigned char tipo) override;

    TEdit* EditS_Listino;

private:
    TDC& dc_;
    // The in-use question was answered Yes: the delete asks nothing more.
    bool usoConfermato_ = false;
};

class TFormGruppi : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormGruppi(TDC& dc, QWidget* owner = nullptr);
    TDataSet* Tabella() override;
    std::string Titolo() override { return "Gruppi"; }
    void AllaVisualizzazione() override;

    TEdit* EditS_Gruppo;
    TComboBox* EditS_Listino;

private:
    TDC& dc_;
};

class TFormGruppiClienti : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormGruppiClienti(TDC& dc, QWidget* owner = nullptr);
    TDataSet* Tabella() override;
    std::string Titolo() override { return "Associazione Gruppi Clienti"; }
    void ImpostaPulsanti() override;
    void AllaVisualizzazione() override;
    void BtnGruppiClick();
    void RiempiGruppi();

    TComboBox* EditS_Denominazione;
    TComboBox* EditS_Gruppo;
    TSpeedButton* BtnGruppi;

private:
    TDC& dc_;
};

class TFormTabellaScontiCliente : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormTabellaScontiCliente(TDC& dc, QWidget* owner = nullptr);
    TDataSet* Tabella() override;
    std::string Titolo() override { return "Sconti clienti"; }
    void AllaVisualizzazione() override;
    // With no discount to show, a new one starts as a percentage.
    void MostraRecord() override;

    TComboBox* EditS_DenominazioneCliente;
    TComboBox* EditS_NomeArticolo;
    TRxCalcEdit* EditS_Sconto;
    TCheckBox* EditB_ScontoPercentuale;

private:
    TDC& dc_;
};

class TFormTrasporto : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormTrasporto(TDC& dc, QWidget* owner = nullptr);
    TDataSet* Tabella() override;
    std::string Titolo() override { return "Dati trasporto predefiniti"; }

    TEdit* EditS_Identificativo;
    TEdit* EditS_Vettore;
    TEdit* EditS_CausaleTrasporto;
    TMemo* EditS_AspettoEsteriore;
    TComboBox* EditS_CuratoreTrasporto;
    TRxSpinEdit* EditS_NumeroColli;
    TRxCalcEdit* EditS_Peso;
    TComboBox* EditS_UnitaPeso;

private:
    TDC& dc_;
};

namespace TblListini {
TFormTabellaListini* Create(QWidget* owner = nullptr);
}
namespace Gruppi {
TFormGruppi* Create(QWidget* owner = nullptr);
}
namespace GruppiClienti {
TFormGruppiClienti* Create(QWidget* owner = nullptr);
}
namespace TabellaScontiCliente {
TFormTabellaScontiCliente* Create(QWidget* owner = nullptr);
}
namespace Trasporto {
TFormTrasporto* Create(QWidget* owner = nullptr);
}

// The openers: the window shown modally over `owner` and freed; the modal result (mrCancel
// when it could not be created).
int MostraListini(QWidget* owner);
int MostraGruppi(QWidget* owner);
int MostraGruppiClienti(QWidget* owner);
int MostraScontiCliente(QWidget* owner);
int MostraTrasporto(QWidget* owner);
