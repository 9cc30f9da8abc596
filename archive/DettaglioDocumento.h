// The detail page beside the archive window and the document list: a short HTML page about the
// document on the current row of the owner's list, made from the program's templates
// "Html/DettaglioFattura.html" and "Html/DettaglioFatturaEsteso.html" (CP1252) by replacing
// the placeholders in square brackets with the row's values, HTML-escaped. One window exists
// at a time; it is not modal and only hides when closed, until its owner frees it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "platform/base/DateTime.h"

class QTextBrowser;
class QUrl;
class TArchivioDocumenti;
class TDataSet;
class TPanel;

inline constexpr const char* MODELLO_DETTAGLIO = "DettaglioFattura";
inline constexpr const char* MODELLO_DETTAGLIO_ESTESO = "DettaglioFatturaEsteso";

// The page of the current row of `riga` (index layout) from the template text; widget-free.
std::string CompilaDettaglio(TArchivioDocumenti& archivio, TDataSet& riga,
                             const std::string& modello, const std::string& testoModello,
                             const std::string& cartellaProgramma);
// The HTML table of the documents this one was composed from (importati) or that were composed
// from it, one line per element.
std::vector<std::string> TabellaDocumentiCollegati(TArchivioDocumenti& archivio, int numero,
                                                   std::string_view modificatore,
                                                   std::string_view tipologia, bool importati);

class TFormAltroFattura : public QDialog {
    Q_OBJECT
public:
    TFormAltroFattura(TArchivioDocumenti& archivio, QWidget* owner = nullptr);

    // Fills the page from the template for the current row of OrigineDettaglio and shows the
    // window when hidden.
    void CompilaPagina(const std::string& modello);
    // True when the link was handled here.
    bool DettaglioFatturaHotSpotClick(const QUrl& link);

    TDataSet* OrigineDettaglio = nullptr;
    TPanel* PannelloHtml;
    QTextBrowser* DettaglioFattura;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TArchivioDocumenti& archivio_;
};

// The window in use, or null.
extern QPointer<TFormAltroFattura> FormAltroFattura;

// Creates the window, hidden, when there is none.
void PreparaDettaglioDocumento(TArchivioDocumenti& archivio, QWidget* owner);
// Closes and frees the window.
void ChiudiDettaglioDocumento();
// The standard page of the dataset's current row; with `soloSeAperta` only when the window is
// visible.
void MostraDettaglioDocumento(TDataSet& elenco, bool soloSeAperta);
void MostraDettaglioDocumentoModello(TDataSet& elenco, bool soloSeAperta,
                                     const std::string& modello);
