/*
 * Works out the three colour schemes from the company colour and the settings, then points
 * Corrente at one of them. The schemes are overwritten in place, so a pointer to one stays valid
 * across a recalculation while its colours change. Corrente points into its own struct, so a plain
 * copy of TSchemiColori would still refer to the schemes of the original.
 */
#include "mainwindow/SchemaColori.h"

#include "Support/Configurazione.h"

namespace {
constexpr TColor kBianco = 0xFFFFFF;
constexpr TColor kFuocoPredefinito = 0xFCC2BC;    // RGB 188, 194, 252
constexpr TColor kRilievoPredefinito = 0x911406;  // RGB 6, 20, 145
}  // namespace

// A scheme made here for a null `schema` belongs to the caller. CalcolaSchemiColori passes its own
// members, so it allocates nothing.
TSchemaColori* NuovoSchemaColori(TSchemaColori* schema, bool menuColorati, TColor fuoco,
                                 TColor rilievo, TColor sfondo, TColor bordo) {
    if (!schema) schema = new TSchemaColori;
    schema->MenuColorati = menuColorati;
    schema->ColoreFuoco = fuoco;
    schema->ColoreRilievo = rilievo;
    schema->ColoreSfondo = sfondo;
    schema->ColoreBordo = bordo;
    return schema;
}

void CalcolaSchemiColori(TSchemiColori& schemi, int coloreAzienda, TConfigurazione& cfg) {
    const TColor azienda =
        coloreAzienda == 0 ? ColoreAziendaPredefinito : static_cast<TColor>(coloreAzienda);
    const bool menuColorati = cfg.ReadBool("Interfaccia", "MenuColorati", false);
    // A system colour is a reference to the current theme, so it is resolved to plain RGB before
    // being stored.
    const TColor ombra = ColorToRGB(clBtnShadow);
    NuovoSchemaColori(&schemi.Predefinito, false, kFuocoPredefinito, kRilievoPredefinito, kBianco,
                      ombra);
    NuovoSchemaColori(&schemi.Azienda, menuColorati, azienda, DarkenColor(azienda, 40),
                      LightenColor(azienda, 80), DarkenColor(azienda, 10));
    auto colore = [&](const char* chiave, TColor predefinito) {
        return static_cast<TColor>(
            cfg.ReadInteger("Interfaccia", chiave, static_cast<int>(predefinito)));
    };
    // The numbers in the keys do not follow the parameter order: 3 is the focus colour, 4 the
    // relief, 1 the background and 2 the border.
    NuovoSchemaColori(
        &schemi.Personalizzato, menuColorati, colore("ColoriPersonalizzati3", kFuocoPredefinito),
        colore("ColoriPersonalizzati4", kRilievoPredefinito),
        colore("ColoriPersonalizzati1", kBianco), colore("ColoriPersonalizzati2", ombra));
    if (cfg.ReadBool("Interfaccia", "ColoriAzienda", false))
        schemi.Corrente = &schemi.Azienda;
    else if (cfg.ReadBool("Interfaccia", "ColoriPersonalizzati", false))
        schemi.Corrente = &schemi.Personalizzato;
    else
        schemi.Corrente = &schemi.Predefinito;
}
