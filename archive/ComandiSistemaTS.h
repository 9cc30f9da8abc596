// The health-expense requests for a stored protocol, as the archive window's "SistemaTS" items
// and the detail page's links run them: the outcome of the sending, its PDF receipt (fetched
// into the temporary folder and opened) and its CSV error detail (shown in the viewer). Each
// makes the exporter with the environment of the settings and frees it at its end.
#pragma once

#include <string>

class QWidget;
class TDC;

namespace ComandiSistemaTS {
// The "Ambiente" of the settings row; 0 (test) without one.
int Ambiente();
void VerificaEsito(TDC& dc, const std::string& protocollo);
void RicevutaPDF(TDC& dc, const std::string& protocollo);
void DettaglioCSV(TDC& dc, const std::string& protocollo, QWidget* owner);
}  // namespace ComandiSistemaTS
