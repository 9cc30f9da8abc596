/*
 * Connects callers that know only the service interface to the custom-field forms: each form is
 * built through SafeCreateForm, given the caller's data set and base field list, and handed back
 * as a plain widget or a list of names. A form that could not be made comes back as null.
 */
#include "registries/ServiziRegistri.h"

#include "Support/FormBuilder.h"
#include "registries/CampiAggiuntivi.h"

std::unique_ptr<TStringList> TServiziRegistri::GestisciCampiAggiuntivi(
    TvekMemTable& tabella, std::string_view nomeTabella, std::string_view campoChiave,
    const TStringList& campiStandard) {
    std::unique_ptr<TFormAggiungiCampo> dialog(SafeCreateForm<TFormAggiungiCampo>());
    if (!dialog) return nullptr;
    return TFormAggiungiCampo::GestisciCampiAggiuntivi(*dialog, tabella, nomeTabella, campoChiave,
                                                       campiStandard);
}

QWidget* TServiziRegistri::AgganciaCampiAggiuntivi(QWidget* owner, TDataSet& dataSet,
                                                   const TStringList& campiStandard) {
    // Aggancia takes the owner by reference, so a null one has to be turned away before the form
    // is built.
    if (owner == nullptr) return nullptr;
    TFormCampiAggiuntivi* form = SafeCreateForm<TFormCampiAggiuntivi>(owner);
    if (form) TFormCampiAggiuntivi::Aggancia(*form, dataSet, campiStandard, *owner);
    return form;
}

QWidget* TServiziRegistri::AgganciaCompilaCampiAggiuntivi(QWidget* owner, TDataSet& dataSet,
                                                          const TStringList& campiStandard) {
    if (owner == nullptr) return nullptr;
    TFormCompilaCampiAggiuntivi* form = SafeCreateForm<TFormCompilaCampiAggiuntivi>(owner);
    if (form) TFormCompilaCampiAggiuntivi::Aggancia(*form, dataSet, campiStandard, *owner);
    return form;
}

// Null or a widget of another type is ignored, because the cast then gives null.
void TServiziRegistri::MostraRecordCampiAggiuntivi(QWidget* form) {
    if (auto* panel = qobject_cast<TFormCompilaCampiAggiuntivi*>(form)) panel->MostraRecord();
}
