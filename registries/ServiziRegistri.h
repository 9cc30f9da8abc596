// The registries' answers to the data modules and the document code: the custom-field dialogue
// and the docked custom-field grid and fill-in panel. The program entry installs one instance at
// start-up (ImpostaServiziAnagrafiche) and removes it before the data modules go; the registry
// windows built later add their own answers (choosing a customer or an item) as overrides here.
#pragma once

#include "datastore/Anagrafiche.h"

class TServiziRegistri : public TServiziAnagrafiche {
public:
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
