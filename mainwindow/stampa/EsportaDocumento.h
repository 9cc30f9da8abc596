// The export menu of the shown document and the rules around it that need no window: the
// entries with their save-dialog filters and extensions, which options dialog an entry offers,
// the exports themselves through the report engine, the proposed file name, the starting
// folder and the zoom steps. The main window shows the menu, the dialogs and the preview.
#pragma once

#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/report/PreparedReport.h"

struct TfrExportOptions;

// How an entry writes its file.
enum class TTipoEsportazione {
    PdfStandard,  // the report engine's PDF with real text
    Testo,
    Csv,
    Xls,
    RtfTesto,
    Rtf,
    HtmlTesto,
    Html,
    Immagini,  // page by page: a picture PDF, BMP, JPEG, WMF or EMF by the file's extension
};

// The options dialog an entry offers when "Opzioni avanzate" is chosen.
enum class TDialogoOpzioni {
    Nessuno,         // the export runs with its defaults
    Base,            // the common options
    BaseSenzaScale,  // the scale fields disabled
    BaseSoloTesto,   // the scale fields disabled, "Esporta immagini" unchecked and disabled
    Xls,
    Html,
};

struct TVoceEsportazione {
    const char* Caption;
    int Tag;  // its picture is Tag - 1 of the export pictures
    TTipoEsportazione Tipo;
    // The report engine's filter class the entry stands for ("" for the picture exports).
    const char* Filtro;
    const char* FiltroDialogo;
    const char* Estensione;
};

// The thirteen file entries of the export menu, in menu order.
const std::vector<TVoceEsportazione>& VociEsportazione();

// By the filter's class name.
TDialogoOpzioni DialogoOpzioni(const std::string& filtro);

// Writes the prepared report to `percorso` as the entry's type does, with `opzioni` (null:
// the defaults); the files written. For the picture type the extension of `percorso` chooses
// the kind (".PDF", ".BMP", ".JPG", ".WMF", ".EMF", compared without regard to case) and the
// page files are named after the path.
std::vector<std::string> EsportaDocumento(const TfrPreparedReport& pagine, TTipoEsportazione tipo,
                                          const std::string& percorso,
                                          const TfrExportOptions* opzioni = nullptr);

// "Fattura7 - Rossi (1-2-2024)": the type's description, the number, "." and the modifier when
// there is one, " - ", the customer, and the date as day-month-year without leading zeros.
std::string NomeDocumentoCorrente(const std::string& descrizioneTipo, int numero,
                                  const std::string& modificatore, const std::string& cliente,
                                  TDateTime data);

// The starting folder of the exports: the set folder ("Percorsi"/"Export"), created with its
// parents, when it then exists; else `riserva`.
std::string CartellaEsportazione(const std::string& impostata, const std::string& riserva);

// Zoom steps of 20 points: in while below 800, out while above 20; otherwise unchanged.
double ZoomAvanti(double zoom);
double ZoomIndietro(double zoom);
