// The CSV exchanges that ask the user: the error list of an import shown in the program's own
// text window, and the exports that ask for the file.
#pragma once

#include <string>
#include <vector>

class TDataSet;

// Shows the error lines of an import, read-only, until the user closes the window.
void MostraErroriImportazione(const std::vector<std::string>& errori);
// Asks for the CSV file and writes the data set through the interface (the default one when
// `interfaccia` is empty or missing); the file written, empty when the user cancelled.
std::string EsportaCSVConInterfaccia(TDataSet& dataSet, const std::string& interfaccia,
                                     bool intestazione = false);
// The same through the default interface.
std::string EsportaCSV(TDataSet& dataSet, bool intestazione = false);
