/*
 * Fills an HTML template with the values of a list's current row and shows it in one shared tool
 * window. PreparaDettaglioDocumento must create the window first; after that each Mostra call
 * stores the dataset in OrigineDettaglio, and CompilaPagina reads the template, has
 * CompilaDettaglio replace the placeholders and hands the page to the browser. Links clicked in
 * the page come back to DettaglioFatturaHotSpotClick, which renders the same dataset with one of
 * the two templates or runs a ComandiSistemaTS command. The dataset is held by plain pointer and
 * not owned, so it must outlive its use by the window.
 */
#include "archive/DettaglioDocumento.h"

#include <algorithm>
#include <tuple>

#include <QCloseEvent>
#include <QLayout>
#include <QTextBrowser>
#include <QUrl>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/ModalForm.h"
#include "Support/UserPlacement.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/ComandiSistemaTS.h"
#include "datastore/DataModule.h"
#include "documents/Arrotonda.h"
#include "documents/Importi.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/Html.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

// A QPointer turns null by itself when the owner deletes the window, so the functions below can
// test it without knowing who freed it.
QPointer<TFormAltroFattura> FormAltroFattura;

namespace {

// The search resumes after the inserted value, so a value that contains its own placeholder is not
// expanded again and the loop ends: "[X][X]" with the value "a[X]" becomes "a[X]a[X]". The
// placeholder must not be empty, since empty text matches at every position.
void SostituisciTutti(std::string& testo, const std::string& segnaposto,
                      const std::string& valore) {
    for (std::size_t da = testo.find(segnaposto); da != std::string::npos;
         da = testo.find(segnaposto, da + valore.size()))
        testo.replace(da, segnaposto.size(), valore);
}

int Anno(TDateTime data) {
    int a = 0, m = 0, g = 0;
    DecodeDate(data, a, m, g);
    return a;
}

// A null field and a stored zero both count as no date and give empty text, so day zero is never
// printed as a real date.
std::string DataBreve(TField* campo) {
    return campo->IsNull() || campo->AsDateTime() == 0 ? std::string()
                                                       : DateToStr(campo->AsDateTime());
}

// CRLF goes between lines and not after the last: {"a", "b"} gives "a\r\nb".
std::string Unisci(const std::vector<std::string>& righe) {
    std::string testo;
    for (const std::string& r : righe) testo += (testo.empty() ? "" : "\r\n") + r;
    return testo;
}

}  // namespace

std::vector<std::string> TabellaDocumentiCollegati(TArchivioDocumenti& archivio, int numero,
                                                   std::string_view modificatore,
                                                   std::string_view tipologia, bool importati) {
    std::vector<std::string> righe = {"<TABLE  BORDER=\"1\" WIDTH=\"100%\">",
                                      "<TR>",
                                      "<TH>Tipologia</TH>",
                                      "<TH>Numero</TH>",
                                      "<TH>Data</TH>",
                                      "</TR>"};
    TDataSet& t = archivio.Dc().TabellaDocumentiImportati;
    // The fields that name this document, and those that name the other one of each link.
    const char* sx = importati ? "" : "Exp";
    // With importati true, a row matches when Fattura, Modificatore and Tipologia name this
    // document, and the cells come from FatturaExp, ModificatoreExp, TipologiaExp and DataExp.
    // With false the two sets swap roles.
    const char* dx = importati ? "Exp" : "";
    auto campo = [&](const char* nome, const char* suffisso) {
        return t.FieldByName(std::string(nome) + suffisso);
    };
    struct Collegato {
        int numero;
        std::string modificatore, tipologia, data;
    };
    std::vector<Collegato> collegati;
    // A closed table is not an error: the result is then the header row alone.
    if (t.Active()) {
        t.DisableControls();
        for (t.First(); !t.Eof(); t.Next()) {
            if (campo("Fattura", sx)->AsInteger() != numero ||
                campo("Modificatore", sx)->AsString() != modificatore ||
                campo("Tipologia", sx)->AsString() != tipologia)
                continue;
            collegati.push_back({campo("Fattura", dx)->AsInteger(),
                                 campo("Modificatore", dx)->AsString(),
                                 campo("Tipologia", dx)->AsString(), DataBreve(campo("Data", dx))});
        }
        t.EnableControls();
    }
    // In number order, whatever order the links were written in.
    std::stable_sort(
        collegati.begin(), collegati.end(), [](const Collegato& a, const Collegato& b) {
            // Numbers compare as integers and the modifier only breaks ties, so 2 "B" comes before
            // 10 "A". Links equal in both keep the table's order, because the sort is stable.
            return std::tie(a.numero, a.modificatore) < std::tie(b.numero, b.modificatore);
        });
    for (const Collegato& c : collegati) {
        righe.push_back("<TR>");
        righe.push_back("<TD WIDTH=\"50%\">");
        righe.push_back(HtmlEscape(DescrizioneTipologia(c.tipologia)));
        righe.push_back("</TD>");
        righe.push_back("<TD WIDTH=\"20%\">");
        // A dot separates number and modifier here, as in "12.A", while [IdDocumento] joins them
        // directly as "12A".
        righe.push_back(IntToStr(c.numero) + "." + HtmlEscape(c.modificatore));
        righe.push_back("</TD>");
        righe.push_back("<TD WIDTH=\"30%\">");
        righe.push_back(c.data);
        righe.push_back("</TD>");
        righe.push_back("</TR>");
    }
    righe.push_back("</TABLE>");
    return righe;
}

std::string CompilaDettaglio(TArchivioDocumenti& archivio, TDataSet& riga,
                             const std::string& modello, const std::string& testoModello,
                             const std::string& cartellaProgramma) {
    TAggregazioneImporti importi;
    archivio.LeggiImportiElenco(riga, importi);
    const int numero = riga.FieldByName("Fattura")->AsInteger();
    const std::string modificatore = riga.FieldByName("Modificatore")->AsString();
    const std::string tipologia = riga.FieldByName("Tipologia")->AsString();
    const TDateTime data = riga.FieldByName("Data")->AsDateTime();
    // The year completes the key: both lookups below take it together with number, modifier and
    // type.
    const int anno = Anno(data);
    TDC& dc = archivio.Dc();
    std::string cartella = cartellaProgramma;
    // Templates can write a file name straight after [AppDirectory]: "C:/App" and "C:/App/" both
    // end up as "C:/App/".
    if (cartella.empty() || cartella.back() != '/') cartella += '/';

    // The dash means that no record was found; a record found with no date gives empty text
    // instead. The field is read only after the lookup succeeds, because it belongs to the record
    // the table then stands on.
    std::string invio = "-";
    if (archivio.TrovaAltroFattura(numero, modificatore, tipologia, anno))
        invio = DataBreve(dc.TabellaAltroFatture.FieldByName("DataInvioMail"));
    std::string riba = "-";
    if (archivio.TrovaRiba(numero, modificatore, tipologia, anno))
        riba = "Riba del " + DataBreve(dc.TabellaRiba.FieldByName("DataRiba"));
    const bool esteso = modello == MODELLO_DETTAGLIO_ESTESO;

    // Row values are escaped because they land inside markup. [DataPagamento] depends on the
    // Pagato flag first: an unpaid document shows a dash even if a payment date is stored.
    const std::pair<const char*, std::string> valori[] = {
        {"[AppDirectory]", HtmlEscape(cartella)},
        {"[TipoDocumento]", HtmlEscape(DescrizioneTipologia(tipologia))},
        {"[IdDocumento]", HtmlEscape(IntToStr(numero) + modificatore)},
        {"[DataDocumento]", HtmlEscape(DateToStr(data))},
        {"[Denominazione]", HtmlEscape(riga.FieldByName("Denominazione")->AsString())},
        {"[DataScadenza]", HtmlEscape(riga.FieldByName("DataScadenza")->AsString())},
        {"[DataPagamento]", riga.FieldByName("Pagato")->AsBoolean()
                                ? HtmlEscape(riga.FieldByName("DataPagamento")->AsString())
                                : std::string("-")},
        {"[ImportoTotale]", HtmlEscape(FormattaTotale(importi.ImportoTotale))},
        {"[Contributi]", HtmlEscape(FormattaTotale(importi.AliquotaTotale))},
        {"[ScontoTotale]", HtmlEscape(FormattaTotale(importi.ScontoTotale))},
        {"[IvaTotale]", HtmlEscape(FormattaTotale(importi.IvaTotale))},
        {"[RitenutaTotale]", HtmlEscape(FormattaTotale(importi.RitenutaTotale))},
        {"[RitenutaEnasarcoTotale]", HtmlEscape(FormattaTotale(importi.RitenutaEnasarcoTotale))},
        {"[ImportoPagare]", HtmlEscape(FormattaTotale(DaPagareDocumentoElenco(riga)))},
        {"[InvioMail]", HtmlEscape(invio)},
        {"[Riba]", HtmlEscape(riba)},
    };
    std::string pagina = testoModello;
    for (const auto& [segnaposto, valore] : valori) SostituisciTutti(pagina, segnaposto, valore);
    // The tables go in unescaped, since they are markup whose text cells were escaped while being
    // built. Any model name other than the extended one takes the other branch, so the links table
    // is walked only for the extended page, and Protocollo and DataAccoglienza are needed only for
    // the standard one.
    if (esteso) {
        SostituisciTutti(
            pagina, "[DocumentiImportati]",
            Unisci(TabellaDocumentiCollegati(archivio, numero, modificatore, tipologia, true)));
        SostituisciTutti(
            pagina, "[DocumentiEsportati]",
            Unisci(TabellaDocumentiCollegati(archivio, numero, modificatore, tipologia, false)));
    } else {
        SostituisciTutti(pagina, "[Protocollo]",
                         HtmlEscape(riga.FieldByName("Protocollo")->AsString()));
        SostituisciTutti(pagina, "[DataAccoglienza]",
                         HtmlEscape(DataBreve(riga.FieldByName("DataAccoglienza"))));
    }
    return pagina;
}

TFormAltroFattura::TFormAltroFattura(TArchivioDocumenti& archivio, QWidget* owner)
    : QDialog(owner), archivio_(archivio) {
    using F = TFormAltroFattura;
    static const TComponent<F> kComponents[] = {
        {.name = "PannelloHtml",
         .kind = Field<&F::PannelloHtml>,
         .layout = TLayout::Column,
         .stretch = 1},
        {.name = "DettaglioFattura",
         .kind = Field<&F::DettaglioFattura>,
         .parent = "PannelloHtml",
         .stretch = 1},
    };
    setObjectName("FormAltroFattura");
    setWindowTitle(Q("Dettaglio fattura"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setSizeGripEnabled(true);
    BuildForm(*this, kComponents, TLayout::Column);
    layout()->setContentsMargins(0, 0, 0, 0);
    DettaglioFattura->setFrameShape(QFrame::NoFrame);
    // The links carry command names, not addresses. Without this the browser would try to load
    // them as documents in place of the page; anchorClicked is still emitted.
    DettaglioFattura->setOpenLinks(false);
    DettaglioFattura->setOpenExternalLinks(false);
    QFont carattere("Arial");
    carattere.setPointSize(8);
    DettaglioFattura->document()->setDefaultFont(carattere);
    connect(DettaglioFattura, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& link) { DettaglioFatturaHotSpotClick(link); });
    resize(360, 420);
    auto* placement = new TFormPlacement(this);
    placement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*placement, *this);
}

// The object survives the user's close, so FormAltroFattura stays valid and a later Mostra call
// without soloSeAperta can show it again.
void TFormAltroFattura::closeEvent(QCloseEvent* event) {
    // Only hidden: the owner window frees it.
    event->ignore();
    hide();
}

void TFormAltroFattura::CompilaPagina(const std::string& modello) {
    // With no current row the page shown before stays as it is, and a hidden window stays hidden.
    if (OrigineDettaglio == nullptr || !OrigineDettaglio->Active() || OrigineDettaglio->IsEmpty())
        return;
    std::string testo;
    // The model name is the file name without its extension. The file is read again at each call,
    // so an edited template takes effect on the next page.
    const std::string file = AppSubDir("Html") + modello + ".html";
    try {
        testo = ReadFileBytes(file);
    } catch (const std::exception& e) {
        ReportCaught(e, "Impossibile leggere la pagina " + file, "CompilaPagina", 1);
        return;
    }
    const std::string pagina =
        CompilaDettaglio(archivio_, *OrigineDettaglio, modello, testo, AppDir());
    DettaglioFattura->setHtml(Q(pagina));
    // Set after setHtml, because loading a new page resets the document's title.
    DettaglioFattura->document()->setMetaInformation(QTextDocument::DocumentTitle,
                                                     Q("Dettaglio fattura"));
    if (isHidden()) show();
}

// A known link returns true even when there is no dataset to act on; only an unknown destination
// returns false. The comparison is exact, so the templates must spell these names the same way,
// case included.
bool TFormAltroFattura::DettaglioFatturaHotSpotClick(const QUrl& link) {
    const std::string destinazione = S(link.toString());
    if (destinazione == "Detail_Imp_Exp") {
        if (OrigineDettaglio)
            MostraDettaglioDocumentoModello(*OrigineDettaglio, true, MODELLO_DETTAGLIO_ESTESO);
        return true;
    }
    if (destinazione == "CheckProtocollo" || destinazione == "RicevutaPDF") {
        if (!OrigineDettaglio || !OrigineDettaglio->Active() || OrigineDettaglio->IsEmpty())
            return true;
        // FindField tolerates a list without this column: the protocol is then empty text and is
        // passed on as such.
        TField* campo = OrigineDettaglio->FindField("Protocollo");
        const std::string protocollo = campo ? campo->AsString() : std::string();
        // Caught here because the call comes from a Qt signal, and an exception must not travel
        // back through Qt's event handling.
        try {
            if (destinazione == "CheckProtocollo")
                ComandiSistemaTS::VerificaEsito(archivio_.Dc(), protocollo);
            else
                ComandiSistemaTS::RicevutaPDF(archivio_.Dc(), protocollo);
        } catch (const std::exception& e) {
            ReportCaught(e, e.what(), "DettaglioFatturaHotSpotClick", 1);
        }
        return true;
    }
    if (destinazione == "DettaglioFattura") {
        if (OrigineDettaglio)
            MostraDettaglioDocumentoModello(*OrigineDettaglio, true, MODELLO_DETTAGLIO);
        return true;
    }
    return false;
}

void PreparaDettaglioDocumento(TArchivioDocumenti& archivio, QWidget* owner) {
    // An existing window is kept together with the archive and owner it was created with; the new
    // arguments are then ignored.
    if (FormAltroFattura) return;
    FormAltroFattura = SafeCreateForm<TFormAltroFattura>(archivio, owner);
}

void ChiudiDettaglioDocumento() {
    if (!FormAltroFattura) return;
    if (FormAltroFattura->isVisible()) FormAltroFattura->hide();
    // Deleted directly, since close() would only hide it through closeEvent. The QPointer becomes
    // null, so PreparaDettaglioDocumento can create a new window later.
    delete FormAltroFattura.data();
}

void MostraDettaglioDocumentoModello(TDataSet& elenco, bool soloSeAperta,
                                     const std::string& modello) {
    if (!FormAltroFattura) return;
    // Tested before the dataset is stored, so a call made while the window is hidden changes
    // nothing and reads no template.
    if (soloSeAperta && !FormAltroFattura->isVisible()) return;
    FormAltroFattura->OrigineDettaglio = &elenco;
    FormAltroFattura->CompilaPagina(modello);
}

void MostraDettaglioDocumento(TDataSet& elenco, bool soloSeAperta) {
    MostraDettaglioDocumentoModello(elenco, soloSeAperta, MODELLO_DETTAGLIO);
}
