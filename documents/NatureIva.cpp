/*
 * Supplies two fixed lists of choices for VAT nature and VAT exigibility. Each list is built on
 * the first call of its function and kept until the program ends, so callers share one read-only
 * vector by reference.
 */
#include "documents/NatureIva.h"

const std::vector<std::string>& VociNaturaIva() {
    // In each filled entry the code is what precedes the first " - "; the wording may hold
    // another, as in "N2.2 - Non soggette - altri casi". The N6.2 text is two adjacent literals
    // joined into one entry: a comma between them would add a false entry and shift the positions
    // after it.
    static const std::vector<std::string> voci{
        "",
        "N1 - Escluse ex art. 15 del D.P.R. 633/1972",
        "N2.1 - Non soggette ad IVA ai sensi degli artt. da 7 a 7-septies del DPR 633/72",
        "N2.2 - Non soggette - altri casi",
        "N3.1 - Non imponibili - esportazioni",
        "N3.2 - Non imponibili - cessioni intracomunitarie",
        "N3.3 - Non imponibili - cessioni verso San Marino",
        "N3.4 - Non imponibili - operazioni assimilate alle cessioni all'esportazione",
        "N3.5 - Non imponibili - a seguito di dichiarazioni d'intento",
        "N3.6 - Non imponibili - altre operazioni che non concorrono alla formazione del plafond",
        "N4 - Esenti",
        "N5 - Regime del margine/IVA non esposta in fattura",
        "N6.1 - Inversione contabile - cessione di rottami e altri materiali di recupero",
        "N6.2 - Inversione contabile - cessione di oro e argento ai sensi della legge 7/2000 "
        "nonché di oreficeria usata ad OPO",
        "N6.3 - Inversione contabile - subappalto nel settore edile",
        "N6.4 - Inversione contabile - cessione di fabbricati",
        "N6.5 - Inversione contabile - cessione di telefoni cellulari",
        "N6.6 - Inversione contabile - cessione di prodotti elettronici",
        "N6.7 - Inversione contabile - prestazioni comparto edile e settori connessi",
        "N6.8 - Inversione contabile - operazioni settore energetico",
        "N6.9 - Inversione contabile - altri casi",
        "N7 - IVA assolta in altro stato UE",
        "N2 - Non soggette (non più accettato)",
        "N3 - Non imponibili (non più accettato)",
        "N6 - Inversione contabile (non più accettato)",
    };
    return voci;
}

// Same layout as the natures, with one-letter codes: "S - Scissione dei pagamenti" carries the "S"
// that marks VAT paid separately in the totals.
const std::vector<std::string>& VociEsigibilitaIva() {
    static const std::vector<std::string> voci{"", "I - IVA ad esigibilità immediata",
                                               "D - IVA ad esigibilità differita",
                                               "S - Scissione dei pagamenti"};
    return voci;
}
