/*
 * Carries a document from the export menu to files on disk. A row of the constant table supplies
 * the type, the filter class and the extension; the filter class picks the options dialog, and the
 * type picks the engine call that writes the prepared pages. The file name, the starting folder
 * and the zoom steps are worked out by separate functions. None of them keeps state between calls,
 * so they can be used in any order.
 */
#include "mainwindow/stampa/EsportaDocumento.h"

#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/report/ExportOptions.h"
#include "platform/report/Exports.h"

const std::vector<TVoceEsportazione>& VociEsportazione() {
    using T = TTipoEsportazione;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Tag is neither unique nor in row order: both PDF rows have 1 and CSV comes after TXT
    // with 3 against 4. The rows with a filter class are the ones whose dialog filter has a
    // second, "Opzioni avanzate" part.
    static const std::vector<TVoceEsportazione> voci = {
        {"Esporta come PDF (Standard, *.PDF)", 1, T::PdfStandard, "TfrTNPDFExportFilter",
         "File PDF (*.pdf)|*.PDF|File PDF (Opzioni avanzate) (*.pdf)|*.PDF", ".pdf"},
        {"Esporta come PDF (Immagine, *.PDF)", 1, T::Immagini, "", "File PDF (*.pdf)|*.PDF",
         ".pdf"},
        {"Esporta come BMP (*.BMP)", 2, T::Immagini, "", "File BMP (*.bmp)|*.BMP", ".bmp"},
        {"Esporta come JPEG (*.JPG)", 2, T::Immagini, "", "File JPG (*.jpg)|*.JPG", ".jpg"},
        {"Esporta come TXT (*.TXT)", 4, T::Testo, "TfrTextExportFilter",
         "File TXT (*.txt)|*.TXT|File TXT (Opzioni avanzate) (*.txt)|*.TXT", ".txt"},
        {"Esporta come CSV (*.CSV)", 3, T::Csv, "TfrCSVExportFilter",
         "File CSV (*.csv)|*.CSV|File CSV (Opzioni avanzate) (*.csv)|*.CSV", ".csv"},
        {"Esporta come XLS (*.XLS)", 9, T::Xls, "TfrXLSExportFilter",
         "File XLS (*.xls)|*.XLS|File XLS (Opzioni avanzate) (*.xls)|*.XLS", ".xls"},
        {"Esporta come RTF (Solo Testo) (*.RTF)", 5, T::RtfTesto, "TfrRTFExportFilter",
         "File RTF (*.rtf)|*.RTF|File RTF (Opzioni avanzate) (*.rtf)|*.RTF", ".rtf"},
        {"Esporta come RTF (*.RTF)", 5, T::Rtf, "TfrIRtfExport",
         "File RTF (*.rtf)|*.RTF|File RTF (Opzioni avanzate) (*.rtf)|*.RTF", ".rtf"},
        {"Esporta come HTML (Solo Testo) (*.HTML)", 6, T::HtmlTesto, "TfrHTMExportFilter",
         "File HTML (*.html)|*.HTML|File HTML (Opzioni avanzate) (*.html)|*.HTML", ".html"},
        {"Esporta come HTML (*.HTML)", 6, T::Html, "TfrIHTMExport",
         "File HTML (*.html)|*.HTML|File HTML (Opzioni avanzate) (*.html)|*.HTML", ".html"},
        {"Esporta come WMF (*.WMF)", 8, T::Immagini, "", "File WMF (*.wmf)|*.WMF", ".wmf"},
        {"Esporta come EMF (*.EMF)", 7, T::Immagini, "", "File EMF (*.emf)|*.EMF", ".emf"},
    };
    return voci;
}

TDialogoOpzioni DialogoOpzioni(const std::string& filtro) {
    if (filtro == "TfrTNPDFExportFilter") return TDialogoOpzioni::BaseSenzaScale;
    if (filtro == "TfrTextExportFilter" || filtro == "TfrCSVExportFilter")
        return TDialogoOpzioni::BaseSoloTesto;
    if (filtro == "TfrIRtfExport") return TDialogoOpzioni::Base;
    if (filtro == "TfrXLSExportFilter") return TDialogoOpzioni::Xls;
    if (filtro == "TfrIHTMExport") return TDialogoOpzioni::Html;
    // The text-only RTF and HTML rows end here too, since their classes TfrRTFExportFilter and
    // TfrHTMExportFilter are not tested above.
    return TDialogoOpzioni::Nessuno;
}

std::vector<std::string> EsportaDocumento(const TfrPreparedReport& pagine, TTipoEsportazione tipo,
                                          const std::string& percorso,
                                          const TfrExportOptions* opzioni) {
    using T = TTipoEsportazione;
    switch (tipo) {
        case T::PdfStandard:
            ExportPdf(pagine, percorso, opzioni);
            break;
        case T::Testo:
            ExportText(pagine, percorso, opzioni);
            break;
        case T::Csv:
            ExportCsv(pagine, percorso, opzioni);
            break;
        case T::Xls:
            // Only this export needs its own options type. Options of another type become null in
            // the cast, which means the defaults.
            ExportXls(pagine, percorso, dynamic_cast<const TfrXlsExportOptions*>(opzioni));
            break;
        // The engine writes one RTF and one HTML form, which both entries of each kind use.
        case T::RtfTesto:
        case T::Rtf:
            ExportRtf(pagine, percorso, opzioni);
            break;
        case T::HtmlTesto:
        case T::Html:
            ExportHtml(pagine, percorso, opzioni);
            break;
        case T::Immagini: {
            // One type serves five formats, so the path decides: "foto.jpg" gives ".JPG". The
            // extension must match exactly, and "foto.jpeg" writes nothing and returns an empty
            // list.
            const std::string estensione = UpperCase(ExtractFileExt(percorso));
            if (estensione == ".PDF") {
                ExportPdfImages(pagine, percorso);
                break;
            }
            // These exports write page files and return their own list, so they leave at once; the
            // picture PDF is a single file and goes on to the common return.
            if (estensione == ".BMP") return ExportBmp(pagine, percorso);
            if (estensione == ".JPG") return ExportJpeg(pagine, percorso);
            if (estensione == ".WMF") return ExportWmf(pagine, percorso);
            if (estensione == ".EMF") return ExportEmf(pagine, percorso);
            return {};
        }
    }
    // Reached by the exports that produce one file, whose path is returned as it was given.
    return {percorso};
}

std::string NomeDocumentoCorrente(const std::string& descrizioneTipo, int numero,
                                  const std::string& modificatore, const std::string& cliente,
                                  TDateTime data) {
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(data, anno, mese, giorno);
    std::string nome = descrizioneTipo + IntToStr(numero);
    // With number 7 and modifier "bis" the name starts "Fattura7.bis"; without a modifier the dot
    // goes too.
    if (!modificatore.empty()) nome += "." + modificatore;
    return nome + " - " + cliente + " (" + IntToStr(giorno) + "-" + IntToStr(mese) + "-" +
           IntToStr(anno) + ")";
}

std::string CartellaEsportazione(const std::string& impostata, const std::string& riserva) {
    if (!Trim(impostata).empty()) {
        ForceDirectories(impostata);
        // The folder's presence decides, not the result of creating it, so a folder that cannot be
        // made falls back to `riserva`, which is returned unchecked.
        if (DirectoryExists(impostata)) return impostata;
    }
    return riserva;
}

double ZoomAvanti(double zoom) {
    // The limit is tested before the step: 780 becomes 800 and stays there, while 790 becomes 810
    // and then stays.
    return zoom < 800 ? zoom + 20 : zoom;
}

double ZoomIndietro(double zoom) {
    // Also tested before the step: 40 becomes 20 and stops, so a zoom that starts on a multiple of
    // 20 never reaches 0.
    return zoom > 20 ? zoom - 20 : zoom;
}
