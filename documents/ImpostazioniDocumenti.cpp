#include "documents/ImpostazioniDocumenti.h"

#include "Support/Settings.h"
#include "documents/Arrotonda.h"

namespace {

void Applica(const TImpostazioniGlobali& s) {
    // The settings loader already made line totals and discounts follow when they are absent.
    ImpostaDecimali(s.DecimaliTotali, s.DecimaliPrezzi, s.DecimaliArticoli, s.DecimaliTotaliRiga,
                    s.DecimaliSconti);
}

}  // namespace

void CollegaImpostazioniDocumenti() {
    static const bool collegato = [] {
        AddSettingsLoadedHandler(Applica);
        return true;
    }();
    (void)collegato;
    Applica(ImpostazioniGlobali());
}
