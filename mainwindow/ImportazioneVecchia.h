// Taking data over from an installation of the older 2.9 series: its items, customers and
// companies tables, and the documents of one year (each a pair of tables, "<name>.cft" with
// the header and "<name>.aft" with the lines, in a folder per archive code), packed into this
// program's document files.
//
// Nothing the program holds is lost on a failure: a table whose copy fails is read again from
// its file, and the year's documents are packed in a work folder first and swapped in only
// when every one of them was packed; the documents they replace are kept in a backup folder.
#pragma once

#include <string>
#include <string_view>

class TArchivioDocumenti;
class TDC;
class TDataSet;

class TImportazioneVecchia {
public:
    TImportazioneVecchia(TDC& dc, TArchivioDocumenti& archivio) : dc_(dc), archivio_(archivio) {}

    // One table command: the question, the folder choice, the old "<folder>/<name>.dat" into
    // the table, which is then saved. True when imported.
    bool ImportaTabellaVecchiaVersione(TDataSet& tabella, const std::string& cartella,
                                       const std::string& nome);
    // The documents command: the question, the folder choice and the year.
    bool ImportaFatture();
    // The documents of a year from the old installation's folder, every archive code; true
    // when they replaced the year's documents of the open company.
    bool ImportaDocumentiVecchiaVersione(const std::string& vecchiaCartella, int anno);
    // Where the documents replaced by the last import were put (empty before one).
    const std::string& CartellaBackup() const { return backup_; }

private:
    bool ScegliCartella(std::string& cartella);
    // The old pair as a document file of this program; false when either table does not read
    // or the file cannot be written.
    bool ImpacchettaDocumento(const std::string& cft, const std::string& aft,
                              const std::string& documento, const std::string& lavoro);

    TDC& dc_;
    TArchivioDocumenti& archivio_;
    std::string backup_;
};

// The old document's name with the letters before its number replaced by "Doc":
// "Fattura12 - Rossi (3-2-2005)" gives "Doc12 - Rossi (3-2-2005)".
std::string NomeDocumentoImportato(std::string_view vecchio);
