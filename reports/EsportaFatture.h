// The XML dump of selected documents: every ticked row of a document list becomes one
// "Fattura" element holding one line per header field and, inside one "Articolo" element, one
// line per field of every item line. The file is the system's 8-bit text with CR LF line
// ends, no declaration and no root element; values and names are written unchanged (the
// tag-per-line import reads them back without unescaping).
//
// Layout of one document (<TAB> is one tab character):
//     <Fattura>
//     <TAB><Name>value</Name>           one per header field, in field order
//     <TAB><Articolo>
//     <TAB><TAB><Name>value</Name>      one per field of every item line, line after line
//     <TAB></Articolo>
//     </Fattura>
//
// The target is written only when the run completes, through a temporary file and a rename,
// so a stopped run leaves an existing file untouched. The error lines of a run (documents
// that could not be read, item lines that failed their amount check) are kept in Errori().
#pragma once

#include <string>
#include <vector>

#include "fiscal/TemplaterXML.h"
#include "reports/EsportazioneDocumenti.h"

class TDC;
class TDataSet;

class TEsportaFatture : public TTemplaterXML {
public:
    explicit TEsportaFatture(TDC& dc);

    // True when the user stopped the run, false when it completed.
    bool Esporta(TDataSet& elenco, const std::string& file);
    const std::vector<std::string>& Errori() const { return errori_; }

    TOsservaAvanzamento OsservaAvanzamento;

private:
    bool Dump(TDataSet& elenco, const std::string& file, TFormAvanzamento* avanzamento);
    void Errore(int numero, const std::string& modificatore, const std::string& cliente,
                TDateTime data, const std::string& testo);

    TDC& dc_;
    std::vector<std::string> errori_;
};

// The main window's "Esporta XML" after its dialogs: the dump of the ticked rows, then the
// error lines, when there are some, in the text window.
void EsportaXmlDocumenti(TDC& dc, TDataSet& elenco, const std::string& file,
                         const TOsservaAvanzamento& osserva = {});
