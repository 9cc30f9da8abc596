// The colour schemes of the main window: the default one, the open company's (from its colour)
// and the user's own (from the settings), rebuilt at every company opening, and the current
// one chosen among them: the company's when "ColoriAzienda" is set, else the user's when
// "ColoriPersonalizzati" is set, else the default. Colours are 0x00BBGGRR; lightening and
// darkening clamp every part to 0..255.
#pragma once

#include "Support/Aspetto.h"

class TConfigurazione;

struct TSchemaColori {
    bool MenuColorati = false;
    TColor ColoreFuoco = 0;
    TColor ColoreRilievo = 0;
    TColor ColoreSfondo = 0;
    TColor ColoreBordo = 0;
};

// Fills `schema` (made when null) with the five values and returns it.
TSchemaColori* NuovoSchemaColori(TSchemaColori* schema, bool menuColorati, TColor fuoco,
                                 TColor rilievo, TColor sfondo, TColor bordo);

// A company without a colour (0) takes this one.
inline constexpr TColor ColoreAziendaPredefinito = 0x9F5306;  // RGB 6, 83, 159

struct TSchemiColori {
    TSchemaColori Predefinito;
    TSchemaColori Azienda;
    TSchemaColori Personalizzato;
    // One of the three above.
    const TSchemaColori* Corrente = &Predefinito;
};

// The three schemes for a company colour and the settings of section "Interfaccia".
void CalcolaSchemiColori(TSchemiColori& schemi, int coloreAzienda, TConfigurazione& cfg);
