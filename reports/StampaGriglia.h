// The grid print-out of the tables and lists: the grid with its title on the printer ("PRINTER",
// after the print dialog) or in a file of the kind given ("TXT", "RTF", "CSV", "HTML", in any
// letter case, after a save dialog). Errors of the engine reach the caller.
#pragma once

#include <string>

class TDBGrid;

// "PRINTER" for a confirmed print, the chosen file for a confirmed file, "" when cancelled.
std::string StampaGriglia(const TDBGrid& grid, const std::string& title, const std::string& kind);
