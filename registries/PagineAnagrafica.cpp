#include "registries/PagineAnagrafica.h"

#include <QCheckBox>
#include <algorithm>

#include "Support/Controlli.h"
#include "platform/base/Codec.h"

void AggiungiCampiRegistro(std::vector<TComponentRow>& righe,
                           std::span<const TCampoRegistro> campi) {
    for (const TCampoRegistro& c : campi) {
        const std::string pannello = "Pnl" + std::string(c.nome);
        righe.push_back({.name = pannello,
                         .make = &CreaEditor<TPanel>,
                         .parent = std::string(c.contenitore),
                         .layout = TLayout::Row});
        const bool spunta = c.crea == &CreaEditor<TCheckBox>;
        if (!spunta) {
            TComponentRow etichetta{.name = "Lbl" + std::string(c.nome),
                                    .make = &CreaEditor<TLabel>,
                                    .parent = pannello,
                                    .caption = std::string(c.didascalia)};
            etichetta.store = [](QWidget* w) {
                w->setMinimumWidth(std::max(150, w->sizeHint().width()));
            };
            righe.push_back(std::move(etichetta));
        }
        righe.push_back({.name = std::string(c.nome),
                         .make = c.crea,
                         .parent = pannello,
                         .caption = spunta ? std::string(c.didascalia) : std::string(),
                         .stretch = 1});
    }
}

void AggiungiPagine(QWidget& form, TPageControl& pagine, std::span<const TPaginaRegistro> elenco) {
    for (const TPaginaRegistro& p : elenco)
        if (auto* foglio = form.findChild<TTabSheet*>(p.nome))
            foglio->AddTo(pagine, Q(p.didascalia));
}
