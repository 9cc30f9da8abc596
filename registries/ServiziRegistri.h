// The registries' answers to the data modules and the document code: the custom-field dialogue
// and the docked custom-field grid and fill-in panel. The program entry installs one instance at
// start-up (ImpostaServiziAnagrafiche) and removes it before the data modules go; the registry
// windows built later add their own answers (choosing a customer or an item) as overrides here.
#pragma once

#include <functional>
#include <string>

#include "datastore/Anagrafiche.h"

class TServiziRegistri : public TServiziAnagrafiche {
public:
    // The registry windows that pick a customer or an item, set by the program entry from the
    // registries built on the base form; unset, nothing is chosen.
    std::function<bool()> SelezionaClienteFn;
    std::function<bool(const std::string& listino)> SelezionaArticoloFn;
    bool SelezionaCliente() override { return SelezionaClienteFn && SelezionaClienteFn(); }
    bool SelezionaArticolo(const std::string& listino) override {
        return SelezionaArticoloFn && SelezionaArticoloFn(listino);
    }
    // The VAT-rate and transport-preset windows, shown modally; unset, cancelled.
    std::function<int(QWidget* owner)> MostraAliquoteIvaFn;
    std::function<int(QWidget* owner)> MostraTrasportoFn;
    int MostraAliquoteIva(QWidget* owner) override {
        return MostraAliquoteIvaFn ? MostraAliquoteIvaFn(owner) : 2;
    }
    int MostraTrasporto(QWidget* owner) override {
        return MostraTrasportoFn ? MostraTrasportoFn(owner) : 2;
    }

    // The definition dialog, shown modally; the custom fields the table has when it closes
    // (without the prefix), or null when the dialog could not be made.
    std::unique_ptr<TStringList> GestisciCampiAggiuntivi(TvekMemTable& tabella,
                                                         std::string_view nomeTabella,
                                                         std::string_view campoChiave,
                                                         const TStringList& campiStandard) override;
    QWidget* AgganciaCampiAggiuntivi(QWidget* owner, TDataSet& dataSet,
                                     const TStringList& campiStandard) override;
    QWidget* AgganciaCompilaCampiAggiuntivi(QWidget* owner, TDataSet& dataSet,
                                            const TStringList& campiStandard) override;
    void MostraRecordCampiAggiuntivi(QWidget* form) override;
};
