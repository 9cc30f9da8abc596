// Documents stored without the wizard: a document handed over on the command line as two
// table files, and a document a plug-in tool wrote into the current-document tables. Both are
// stored as new documents through the saving of the amounts (index row, file, stock, agent
// movement); they start with empty "as loaded" tables, so their lines take their stock and
// nothing is given back. A number the archive's year already holds is never taken over: the
// document takes the next free one.
#pragma once

#include <string>

class TArchivioDocumenti;
class TDC;

// The request text "<items file>%$%<header file>", possibly enclosed in double quotes (a
// doubled quote inside stands for one). The two files are only read. `finestraPrincipale`:
// the main window is the active form (otherwise "MsgInfo.FromMainForm" and nothing is
// loaded). True when the document was stored and shown.
bool ImportaDocumento(TArchivioDocumenti& archivio, const std::string& richiesta,
                      bool finestraPrincipale);
// The document of the current-document tables as a new document, not shown. A header without
// a number (below 1), or with one the index already holds, takes the next number; a date
// before 2000 becomes today.
bool SalvaDocumentoImportato(TArchivioDocumenti& archivio, bool verificaCronologia);
// Empties the header and lines as loaded: what is stored next is a new document, whose lines
// take their stock and give nothing back.
void SvuotaCopieCaricate(TDC& dc);
// The two paths of a request text: items first, header second.
struct TRichiestaImportazione {
    std::string articoli;
    std::string cliente;
};
TRichiestaImportazione LeggiRichiestaImportazione(const std::string& richiesta);
