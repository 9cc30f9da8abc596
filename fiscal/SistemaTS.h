// The health-expense export: the collection of the selected documents of a year into the two
// export tables of the data module (one row per document, one per expense), the XML file
// written through the installed template, the XLS file of the documents, and the runs of the
// outside tool: the encryption and the sending of the file, the service's certificate, and for
// a stored protocol its outcome, its PDF receipt and its CSV error detail.
//
// Answers of the tool are outside input: a missing or unreadable value gives the run's own
// message, never an exception after a sending, so a protocol the service gave is always stored.
//
// Created for one command with the environment of the settings (0 test, 1 production) and
// freed at its end; main thread only. The settings are the current row of TabellaSistemaTS.
// The collection keeps the document list, the year and the document type it ran for, which
// the protocol registration of a sending reads back.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/TemplaterXML.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"

class IArchivioDocumenti;
class TDC;
class TDataSet;
class TFormAvanzamento;

namespace ts_detail {
// Holds the module list so that it exists before the templater base that refers to it.
struct TModuliTs {
    explicit TModuliTs(TDC& dc);
    TElencoModuli Moduli;
};
}  // namespace ts_detail

class TSistemaTS : private ts_detail::TModuliTs, public TTemplaterXML {
public:
    TSistemaTS(TDC& dc, int ambiente);
    ~TSistemaTS();
    TSistemaTS(const TSistemaTS&) = delete;
    TSistemaTS& operator=(const TSistemaTS&) = delete;

    // The collection inside the shared progress window; false when the user stopped it.
    bool RaccogliDati(TDataSet& elenco, TDateTime primaData, TDateTime ultimaData,
                      const std::string& cliente, const std::string& tipologia,
                      const std::string& tipoOperazione);
    bool EsportaTabelle(TDataSet& elenco, const std::string& tipologia, const std::string& cliente,
                        TDateTime primaData, TDateTime ultimaData,
                        const std::string& tipoOperazione);
    static int ContaDocumenti(TDataSet& elenco);
    // The documents collected, or -1 when stopped.
    int EsportaDocumenti(TDataSet& elenco, int totale, const std::string& tipoOperazione);
    // Lets the message loop run once, then answers whether the user stopped the run.
    bool Interrotto();
    static void AggiungiErrore(TStringList& errori, int numero, std::string_view modificatore,
                               std::string_view cliente, TDateTime data, std::string_view testo);

    // Modes: 0 XML, 1 XML encrypted, 2 XML encrypted and sent, 3 XLS of the documents. An XML
    // mode writes no file while the template or the checks find anything to report: the
    // messages are shown and nothing is cut or changed to make the file pass.
    std::string Esporta(const std::string& file, bool verifica, int modo);
    void EsportaXLS(const std::string& file);
    void EsportaXML(const std::string& file, bool verifica, int modo);
    // One walk of the installed template; fills `righeTemplate`, appends to `messaggi`.
    std::vector<std::string> ElaboraTemplate(std::vector<std::string>& righeTemplate,
                                             std::vector<std::string>& messaggi, bool tronca);
    // The checks of the service's rules the template cannot make: the codes of a structure
    // (all three or none), the documents without expense rows or with one not positive or
    // without its VAT, the document numbers, the refunds without the document they refund.
    void VerificaSpese(std::vector<std::string>& messaggi);

    // The lines of "SistemaTS.properties" without line ends, in the tool's order.
    std::vector<std::string> ScriviProperties(const std::string& ingresso, int funzione,
                                              const std::vector<std::string>& aggiuntive);

    // --- the tool's runs (see StrumentiFiscali.h); each answers as its box said.
    // One run with the properties of `funzione`; the exit code (100 success, -1 not started).
    // The environment of the object decides AMBIENTE: the test flag is the object's.
    int EseguiStrumento(const std::string& ingresso, int funzione, bool test,
                        const std::vector<std::string>& aggiuntive);
    // Writes the protocol and the acceptance date (0: left empty) into the index row of every
    // selected document of the collection, in each document's own index, and saves; the
    // documents not found are named in one message. False when any was missing.
    bool RegistraProtocollo(const std::string& protocollo, TDateTime dataAccoglienza);
    bool VerificaCertificato(bool registra);
    bool VerificaEsito(const std::string& protocollo);
    bool ScaricaRicevutaPDF(const std::string& protocollo, const std::string& uscita);
    bool ScaricaDettaglioErrori(const std::string& protocollo, const std::string& uscita);
    // The lines of the result file of the last run; none when it was not written.
    static TStringList RisultatoStrumento();
    // The trimmed value of the first line beginning with `prefisso`, "" when none does.
    static std::string ValoreScambio(const TStringList& righe, std::string_view prefisso);
    // "dd-mm-yyyy hh:nn:ss" exactly; false (and `data` 0) for any other text.
    static bool LeggiDataAccoglienza(std::string_view testo, TDateTime& data);
    // The text of the positive blocks of an outcome, one line each, without "OK: ".
    static std::string TestoEsitiPositivi(const TStringList& righe);

    // The archive whose indexes the protocol goes into; the registered one unless set.
    IArchivioDocumenti* Archivio = nullptr;

    bool AmbienteTest() const { return ambiente_ == 0; }
    int Anno() const { return anno_; }
    const std::string& Tipologia() const { return tipologia_; }
    TDataSet* Elenco() const { return elenco_; }
    static std::string FileLog();
    static std::string CartellaLavoro();

    // The folder of "SistemaTS.xml" and "HintsSistemaTS.txt"; the program's "Templates"
    // folder unless set.
    std::string CartellaTemplate;
    std::string CartellaDeiTemplate() const;
    // Called with the progress window at every step, so a test can press its stop button.
    std::function<void(TFormAvanzamento&)> OsservaAvanzamento;

private:
    void DopoInvio(const TStringList& risultato);
    bool Scarica(int funzione, const std::string& protocollo, const std::string& uscita);
    void Avanza(const std::string& stato, int posizione, int massimo);

    TDC& dc_;
    int ambiente_ = 0;
    int anno_ = 0;
    std::string tipologia_;
    TDataSet* elenco_ = nullptr;
    TFormAvanzamento* avanzamento_ = nullptr;
};

// A stored password, PIN or passphrase in clear: the enciphered form deciphered, and a value
// the cipher does not recognise (written in clear by earlier files) as it is.
std::string LeggiSegretoTs(std::string_view memorizzato);

// Opens a file of the export (the log, a receipt) with the desktop's application for it,
// without waiting; a test replaces the opener (nullptr brings the shell's back).
void ApriFileSistemaTS(const std::string& file);
void ImpostaApriFileSistemaTS(std::function<void(const std::string&)> apri);

// The output lines joined by CR LF as UTF-8 bytes, without signature and terminating zero.
std::string TestoXmlTs(const std::vector<std::string>& righe);
