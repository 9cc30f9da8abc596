// The registry services the data modules and the document code call: choosing a customer or
// an item, the VAT-rate and transport registries, the custom-field forms and dialogue, the
// built-in print wordings and the agents' movements. The registry forms live higher up; they
// install their implementation at start-up with ImpostaServiziAnagrafiche. Until then the base
// class answers with the least that its callers need: nothing is chosen, no form is shown, the
// custom fields are the table's own, there are no built-in wordings, and agent movements are
// found, deleted and appended on the second data module's movements table (no commission
// until the agents' conditions are installed).
//
// Nothing here saves a table; callers save what they changed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"

class QWidget;
class TDataSet;
class TvekMemTable;
class TDcVantix;

class TServiziAnagrafiche {
public:
    virtual ~TServiziAnagrafiche() = default;

    // The customers registry in selection mode: true on confirm, TabellaClienti positioned on
    // the chosen row; false on cancel.
    virtual bool SelezionaCliente() { return false; }
    // The items registry in selection mode with `listino` chosen: true on confirm,
    // TabellaArticoli positioned on the chosen row.
    virtual bool SelezionaArticolo(const std::string& listino) {
        (void)listino;
        return false;
    }
    // The VAT-rate and transport-preset registries, shown modally; the modal result (2,
    // cancelled, when no registry is installed).
    virtual int MostraAliquoteIva(QWidget* owner) {
        (void)owner;
        return 2;
    }
    virtual int MostraTrasporto(QWidget* owner) {
        (void)owner;
        return 2;
    }

    // The custom-field grid and fill-in forms docked into `owner` over `dataSet` (the fields not
    // in `campiStandard`); the owner closes and frees them. Null when none is installed.
    virtual QWidget* AgganciaCampiAggiuntivi(QWidget* owner, TDataSet& dataSet,
                                             const TStringList& campiStandard) {
        (void)owner;
        (void)dataSet;
        (void)campiStandard;
        return nullptr;
    }
    virtual QWidget* AgganciaCompilaCampiAggiuntivi(QWidget* owner, TDataSet& dataSet,
                                                    const TStringList& campiStandard) {
        (void)owner;
        (void)dataSet;
        (void)campiStandard;
        return nullptr;
    }
    // Copies the current record of the fill-in form's data set into its editors.
    virtual void MostraRecordCampiAggiuntivi(QWidget* form) { (void)form; }

    // The custom-field dialogue for `tabella` ("Articoli"/"Nome" or "Clienti"/"Denominazione")
    // and its designed fields; returns the table's custom fields when it closes, without the
    // prefix. The base class shows nothing and lists the custom fields the table has.
    virtual std::unique_ptr<TStringList> GestisciCampiAggiuntivi(TvekMemTable& tabella,
                                                                 std::string_view nomeTabella,
                                                                 std::string_view campoChiave,
                                                                 const TStringList& campiStandard);

    // The built-in print wordings ("Riep." + type + "." + key + "=" + text), rebuilt.
    virtual const TStringList& CaricaDicitureDefault() { return diciture_; }
    virtual void LiberaDicitureDefault() { diciture_.Clear(); }

    // The movement identifier of a document: type "." year "." number ["." modifier].
    static std::string IdentificativoMovimento(std::string_view tipo, int numero,
                                               std::string_view modificatore, TDateTime data);
    // Deletes the document's movement from TabellaMovimentiAgente; true when one was deleted.
    virtual bool EliminaMovimentoAgente(std::string_view tipo, int numero,
                                        std::string_view modificatore, TDateTime data);
    // Appends and posts the document's movement: "D" with the document's taxable total when
    // charged to the agent, else "A" with the commission on it. Of the totals only the
    // taxable totals are read, so they are passed as amounts.
    virtual void RegistraMovimentoAgente(int agente, std::string_view tipo, int numero,
                                         std::string_view modificatore, TDateTime data,
                                         std::string_view cliente, double importoTotale,
                                         double importoTotaleListino, bool caricoAgente);
    // The agent's commission; the base class has no conditions and gives 0.
    virtual double CalcolaProvvigione(int agente, double importo, double importoBase) {
        (void)agente;
        (void)importo;
        (void)importoBase;
        return 0;
    }

protected:
    TStringList diciture_;
};

// The installed services, or the base class's when none is installed.
TServiziAnagrafiche& ServiziAnagrafiche();
// Not owned; null restores the base class's.
void ImpostaServiziAnagrafiche(TServiziAnagrafiche* servizi);
