// The rows of a registry page: one labelled bound editor per line ("Pnl" + name holding the
// label "Lbl" + name and the editor), declared in a table like the wizard pages' fields, so a
// registry form lists its editors and the form builder lays them out. Check boxes carry their
// caption themselves.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "Support/FormBuilder.h"
#include "documents/wizard/PaginaWizard.h"

// Appends the rows of `campi` to `righe`; each row's container must be declared before.
void AggiungiCampiRegistro(std::vector<TComponentRow>& righe, std::span<const TCampoPagina> campi);

// The pages of a page control made by the rows: each page's caption, in tab order.
struct TPaginaRegistro {
    const char* nome;
    const char* didascalia;
};
class TPageControl;
void AggiungiPagine(QWidget& form, TPageControl& pagine, std::span<const TPaginaRegistro> elenco);
