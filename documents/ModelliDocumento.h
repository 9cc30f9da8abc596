// Document models: a document file "<name>.zvt" and its description "<name>.nts" (plain text
// lines) in the shared data folder's "Templates" folder. A model is written from, and loaded
// into, the current-document tables of the data module.
//
// Model names come from the user: a name holding a character not allowed in file names, or
// one that would leave the models folder, is refused before any path is built.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TDC;

// The models folder, created when missing, ending with "/".
std::string CartellaModelli();
// The trimmed name when it can name a model file, "" otherwise.
std::string NomeModelloValido(std::string_view nome);
bool EsisteModello(std::string_view nome);
// The model names (file names without ".zvt") in the folder's listing order.
std::vector<std::string> ElencoModelli();
// The description of a model, "" without a description file.
std::string DescrizioneModello(std::string_view nome);
// Writes the current-document tables as the model, replacing a model of the same name, then
// its description (an empty description writes an empty file). False after a reported failure;
// the description is written only once the document file stands.
bool SalvaModello(TDC& dc, std::string_view nome, std::string_view descrizione);
// Loads the model into TabellaClienteInFattura and TabellaArticoliInFattura. False after the
// failure was reported (level 1, function "CaricaModello"); the two tables are then left as they
// were.
bool CaricaModello(TDC& dc, std::string_view nome);
// Deletes both files; a file already gone is passed over.
void EliminaFileModello(std::string_view nome);
