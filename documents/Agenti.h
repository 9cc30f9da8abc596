// The agents' commission movements: one movement per saved document that names an agent, a
// credit holding the commission or, for a document charged to the agent, a debit holding its
// taxable total. The routines work on the agent, band and movement tables of the second data
// module (the global DcVantix) and never save them: their callers save the movements once
// they are done.
//
// The movements file is shared by every company, while the document identifier of a movement
// ("FT.2023.15." or "FT.2023.15..bis") names no company, so invoice 15/2023 of two companies
// would be one movement. A movement booked here therefore carries the company in front of the
// identifier: a tag of six letters and digits drawn from the open company's short name and "@"
// ("k3x9qz@FT.2023.15."). Every identifier stays within the field's 32 characters (the longest,
// a ten-digit number with a five-character modifier, takes 32), and the sort key still finds
// year, number and modifier after the first three dots (the tag rides on the type part).
// Movements written before the tag existed are still found: a lookup that misses the tagged
// identifier takes the plain one, and the next save of that document replaces it with a
// tagged movement.
#pragma once

#include <string>

#include "platform/base/DateTime.h"

class TAggregazioneImporti;

// type "." year "." number "." ["." modifier]
std::string IdentificativoMovimentoAgente(std::string type, int numero, std::string modificatore,
                                          int anno);
// The identifier of the open company's document: its tag, "@", then the identifier above.
// Without an open company (no companies table) it is the plain identifier.
std::string IdentificativoMovimentoAzienda(std::string tipo, int numero, std::string modificatore,
                                           int anno);
// Six characters from the company's short name (case ignored); empty for an empty name.
std::string EtichettaAzienda(const std::string& denominazioneBreve);
// year "." number padded to 8 "." final rest "." type.
std::string ChiaveOrdinamentoMovimento(std::string identificativo);
// "Rif. " short type name " " number ["." modifier] " del " year " (" currency amount ")"
// [" - " free text].
std::string DescrizioneMovimentoAgente(std::string tipo, int numero, std::string modificatore,
                                       int anno, std::string testo, double importo);

// Positions the movements table on the document's movement (the open company's, else one
// written before movements carried the company); true when found.
bool TrovaMovimentoAgente(std::string tipo, int numero, std::string modificatore, TDateTime data);
// Deletes the movement found by TrovaMovimentoAgente; true when one was deleted.
bool EliminaMovimentoAgente(std::string tipo, int numero, std::string modificatore, TDateTime data);

double PercentualeProvvigione(int agente, double importo);
double CalcolaProvvigione(int agente, double importo, double importoBase);
void RegistraMovimentoAgente(int agente, std::string tipo, int numero, std::string modificatore,
                             TDateTime data, std::string testo, const TAggregazioneImporti& totali,
                             const TAggregazioneImporti& totaliBase, bool caricoAgente);
