/*
 * Thin helpers that turn tables of fields and pages into a registry form's rows and tabs.
 */
#include "registries/PagineAnagrafica.h"

#include "Support/Controlli.h"
#include "platform/base/Codec.h"

void AggiungiCampiRegistro(std::vector<TComponentRow>& righe, std::span<const TCampoPagina> campi) {
    AggiungiCampi(righe, campi, TLarghezzaEtichetta::AlmenoIlTesto);
}

// Pages are added in the order of `elenco`; a name with no matching sheet is skipped.
void AggiungiPagine(QWidget& form, TPageControl& pagine, std::span<const TPaginaRegistro> elenco) {
    for (const TPaginaRegistro& p : elenco)
        if (auto* foglio = form.findChild<TTabSheet*>(p.nome))
            foglio->AddTo(pagine, Q(p.didascalia));
}
