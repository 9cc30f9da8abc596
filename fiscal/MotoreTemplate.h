// The template engine of the fiscal XML files: a function from the template's lines, the hint
// lines, the tables and the truncate flag to the output lines and the validation messages.
//
// The same walk serves both dialects (the electronic invoice and the health-expense export);
// the dialect is a parameter. The engine shows no widget: the boxes for a missing module,
// table or field go to the prompter of the services, and the e-invoice line references to the
// lookup the caller gives. It moves the tables' cursors and leaves them where the walk left
// them; it raises the conversion error of a number field that does not read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fiscal/TemplaterXML.h"
#include "platform/base/StringList.h"

enum class TDialettoTemplate { FatturaElettronica, SistemaTS };

struct TServiziTemplate {
    const TAccessoTabelle* tabelle = nullptr;
    // A plain box with an OK button.
    std::function<void(const std::string&)> avviso;
    // Electronic invoice: the detail record of the current document for a line id and an area
    // exists (and is made current). Empty: never.
    std::function<bool(int idLinea, int area)> trovaDettaglio;
};

std::vector<std::string> ElaboraRigheTemplate(TDialettoTemplate dialetto,
                                              const std::vector<std::string>& righe,
                                              const TStringList& hints,
                                              const TServiziTemplate& servizi, bool tronca,
                                              std::vector<std::string>& messaggi);

// The template and hint file names of a dialect, in the "Templates" folder.
const char* NomeFileTemplate(TDialettoTemplate dialetto);
const char* NomeFileHints(TDialettoTemplate dialetto);

// A text file as lines: a line ends at CR LF, CR or LF. Raises EFOpenError.
std::vector<std::string> LeggiRighe(const std::string& percorso);

// Reads the dialect's template and hints from `cartella` (at every call: nothing is cached),
// fills `righeTemplate` and walks it.
std::vector<std::string> ElaboraTemplateDaCartella(TDialettoTemplate dialetto,
                                                   const std::string& cartella,
                                                   const TServiziTemplate& servizi,
                                                   std::vector<std::string>& righeTemplate,
                                                   std::vector<std::string>& messaggi, bool tronca);
