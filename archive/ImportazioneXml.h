// The documents a plug-in tool leaves as tag-per-line files, stored as new documents. The file
// is read line by line, one element per line, without an XML parser:
//
//   <FATTURA>                    opens a document (the header record)
//   <Denominazione>Rossi</Denominazione>
//   <ARTICOLO>                   opens a row of it
//   <Id>A7</Id>                  the item of the registry the row stands for
//   <Prezzo>12,50</Prezzo>
//   </ARTICOLO>                  closes the row: the item's VAT data and the customer discount
//   </FATTURA>                   closes the document: the customer's VAT code, then the save
//
// Blanks around a line are ignored and tag names are compared without regard to case; names
// outside the two lists below, and every line before the first opening FATTURA, are ignored.
//
// Rules the file cannot bend:
// - A value is the text between the opening tag and its matching closing tag on the same line;
//   a line without that closing tag sets nothing and is listed in one warning at the end of the
//   file.
// - The header id and the row id start empty at every FATTURA, the row id at every ARTICOLO:
//   a row without an Id never takes the VAT data of another row's item.
// - Each document is stored alone through SalvaDocumentoImportato, with empty "as loaded"
//   tables, so that nothing of another document is given back to the stock; one without its
//   closing FATTURA line is not stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TArchivioDocumenti;
class TDataSet;

namespace ImportazioneXml {

// The field names of the header (TabellaClienteInFattura) and row (TabellaArticoliInFattura)
// elements, in upper case.
const std::vector<std::string>& TagTestata();
const std::vector<std::string>& TagRiga();

// The name of `lista` whose opening tag "<NAME>" begins the trimmed line (compared in upper
// case), in upper case; empty when none does.
std::string TrovaTag(const std::vector<std::string>& lista, std::string_view riga);
// The value of the element `nome` on the line: the text between "<nome>" and the first
// "</nome>" after it (both without regard to case); none when either is missing.
std::optional<std::string> ValoreTag(std::string_view nome, std::string_view riga);

// The row's Sconto and ScontoPercentuale from the customer's discount for the item
// (TabellaScontiCliente on DenominazioneCliente and NomeArticolo); the row is being edited.
void ApplicaScontoCliente(TDataSet& sconti, TDataSet& riga, const std::string& articolo,
                          const std::string& cliente);

struct TEsito {
    // Documents stored as new documents.
    int Salvati = 0;
    // Documents closed without a Tipologia, and so not stored.
    int SenzaTipologia = 0;
    // The lines whose element had no matching closing tag (as they stand in the file).
    std::vector<std::string> SenzaChiusura;
};

// Every document of the file, each stored as a new document through the archive. Failures of
// reading or storing raise; the documents before them stay stored.
TEsito ImportaDocumentoXML(TArchivioDocumenti& archivio, const std::string& percorso);

}  // namespace ImportazioneXml
