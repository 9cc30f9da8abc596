/*
 * Supplies three fixed choice lists: fund types, withholding types and payment reasons. Each is
 * built at the first call and kept for the rest of the run, so callers share one read-only list by
 * reference.
 */
#include "documents/ContributiRitenute.h"

const std::vector<std::string>& VociTipoCassa() {
    // Each entry opens with its code and " - ", in code order. TC04 is a single entry written as
    // two adjacent literals, which the language joins; a comma between them would add an entry and
    // shift those after it.
    static const std::vector<std::string> voci{
        "TC01 - Cassa nazionale previdenza e assistenza avvocati e procuratori legali",
        "TC02 - Cassa previdenza dottori commercialisti",
        "TC03 - Cassa previdenza e assistenza geometri",
        "TC04 - Cassa nazionale previdenza e assistenza ingegneri e architetti liberi "
        "professionisti",
        "TC05 - Cassa nazionale del notariato",
        "TC06 - Cassa nazionale previdenza e assistenza ragionieri e periti commerciali",
        "TC07 - Ente nazionale assistenza agenti e rappresentanti di commercio (ENASARCO)",
        "TC08 - Ente nazionale previdenza e assistenza consulenti del lavoro (ENPACL)",
        "TC09 - Ente nazionale previdenza e assistenza medici (ENPAM)",
        "TC10 - Ente nazionale previdenza e assistenza farmacisti (ENPAF)",
        "TC11 - Ente nazionale previdenza e assistenza veterinari (ENPAV)",
        "TC12 - Ente nazionale previdenza e assistenza impiegati dell'agricoltura (ENPAIA)",
        "TC13 - Fondo previdenza impiegati imprese di spedizione e agenzie marittime",
        "TC14 - Istituto nazionale previdenza giornalisti italiani (INPGI)",
        "TC15 - Opera nazionale assistenza orfani sanitari italiani (ONAOSI)",
        "TC16 - Cassa autonoma assistenza integrativa giornalisti italiani (CASAGIT)",
        "TC17 - Ente previdenza periti industriali e periti industriali laureati (EPPI)",
        "TC18 - Ente previdenza e assistenza pluricategoriale (EPAP)",
        "TC19 - Ente nazionale previdenza e assistenza biologi (ENPAB)",
        "TC20 - Ente nazionale previdenza e assistenza professione infermieristica (ENPAPI)",
        "TC21 - Ente nazionale previdenza e assistenza psicologi (ENPAP)",
        "TC22 - INPS "};
    return voci;
}

const std::vector<std::string>& VociTipoRitenuta() {
    static const std::vector<std::string> voci{"RT01 - Ritenuta pers. fisiche",
                                               "RT02 - Ritenuta pers. giurid."};
    return voci;
}

const std::vector<std::string>& VociCausalePagamento() {
    // The lambda is called on the spot, so the loop runs just once, when the static is
    // initialised.
    static const std::vector<std::string> voci = [] {
        std::vector<std::string> lettere;
        for (char c = 'A'; c <= 'Z'; ++c)
            if (c != 'J' && c != 'K' && c != 'O') lettere.push_back(std::string(1, c));
        return lettere;
    }();
    return voci;
}
