// An independent checker of the exchange system's content checks, written from its published
// list (the shared folder's fatturapa/CHECKS.md) and the schema's element names. It reads only
// the XML file's bytes and knows nothing of the writer: each finding is the rejection code and
// what it saw.
#pragma once

#include <string>
#include <vector>

struct TScartoSdi {
    std::string codice;  // "00422", or "totale"/"pagamento"/"ritenuta"/"segno" for the checks
                         // a receiver relies on
    std::string dettaglio;
};

// The findings for one file's bytes (UTF-8); an empty list is a file the system accepts.
std::vector<TScartoSdi> ControllaFileSdi(const std::string& xml);

// xmllint's verdict on the files against the official schema of the shared folder, through its
// catalogue and without the network: "" when every file is valid, else its output.
std::string ValidaSchemaFe(const std::vector<std::string>& file);

// The findings as one line each, for a test's failure output.
std::string DescriviScarti(const std::vector<TScartoSdi>& scarti);
