#include "fiscal/SistemaTS.h"

#include <QCoreApplication>
#include <memory>
#include <set>

#include "Support/ArchiviZip.h"
#include "Support/Avanzamento.h"
#include "Support/Binding.h"
#include "Support/Cartelle.h"
#include "Support/ConfermaLista.h"
#include "Support/DataSetExport.h"
#include "Support/DateHelpers.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "Support/StringHelpers.h"
#include "Support/SupportDB.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/engine/MemTable.h"
#include "documents/CalcolaImporti.h"
#include "documents/Importi.h"
#include "fiscal/ModuliProgramma.h"
#include "fiscal/MotoreTemplate.h"
#include "fiscal/StrumentiFiscali.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

namespace {

constexpr const char* kArticoli = "Articoli.aft";
constexpr const char* kCliente = "Cliente.cft";

void Apri(TDataSet& t) {
    if (!t.Active()) t.Open();
}

void Svuota(TDataSet& t) {
    Apri(t);
    if (auto* memoria = dynamic_cast<TvekMemTable*>(&t)) {
        memoria->EmptyTable();
        return;
    }
    t.First();
    while (!t.IsEmpty()) t.Delete();
}

void BooleaniVuoti(TDataSet& riga) {
    for (int i = 0; i < riga.FieldCount(); ++i) {
        TField* f = riga.Fields()[i];
        if (f->DataType() == ftBoolean && f->IsNull()) f->SetAsBoolean(false);
    }
}

void AnnullaRiga(TDataSet& t) {
    try {
        if (t.State() == TDataSetState::dsInsert || t.State() == TDataSetState::dsEdit) t.Cancel();
    } catch (const std::exception&) {
    }
}

struct Chiave {
    int numero = 0;
    std::string modificatore;
    std::string cliente;
    TDateTime data = 0;
    std::string tipologia;
};

void ImpostaChiavi(TDataSet& riga, const Chiave& c) {
    riga.FieldByName("Numero")->SetAsInteger(c.numero);
    riga.FieldByName("Modificatore")->SetAsString(c.modificatore);
    riga.FieldByName("Data")->SetAsDateTime(c.data);
    riga.FieldByName("Tipologia")->SetAsString(c.tipologia);
}

std::string Barre(std::string testo) {
    for (char& c : testo)
        if (c == '\\') c = '/';
    return testo;
}

}  // namespace

ts_detail::TModuliTs::TModuliTs(TDC& dc) : Moduli(ModuliProgramma(dc)) {}

TSistemaTS::TSistemaTS(TDC& dc, int ambiente)
    : ts_detail::TModuliTs(dc), TTemplaterXML(Moduli), dc_(dc), ambiente_(ambiente) {}

TSistemaTS::~TSistemaTS() = default;

std::string TSistemaTS::FileLog() {
    return UserAppSubDir("logs") + "export.txt";
}

std::string TSistemaTS::CartellaLavoro() {
    return SharedSubDir("ExportsTemp");
}

std::string TestoXmlTs(const std::vector<std::string>& righe) {
    return TestoXmlUtf8(righe);
}

// ---------------------------------------------------------------------------------------------
// The collection

bool TSistemaTS::RaccogliDati(TDataSet& elenco, TDateTime primaData, TDateTime ultimaData,
                              const std::string& cliente, const std::string& tipologia,
                              const std::string& tipoOperazione) {
    std::unique_ptr<TFormAvanzamento> finestra(Avanzamento::Create());
    avanzamento_ = finestra.get();
    if (avanzamento_) avanzamento_->Avvia("Esportazione tabelle", "In attesa", true);
    bool esito = false;
    try {
        esito = EsportaTabelle(elenco, tipologia, cliente, primaData, ultimaData, tipoOperazione);
    } catch (...) {
        avanzamento_ = nullptr;
        throw;
    }
    Avanza("Finalizzazione", 100, 100);
    avanzamento_ = nullptr;
    if (finestra) finestra->close();
    return esito;
}

bool TSistemaTS::EsportaTabelle(TDataSet& elenco, const std::string& tipologia,
                                const std::string& /*cliente*/, TDateTime primaData,
                                TDateTime /*ultimaData*/, const std::string& tipoOperazione) {
    elenco_ = &elenco;
    anno_ = YearOf(primaData);
    tipologia_ = tipologia;
    ForceDirectories(CartellaLavoro());
    const int totale = ContaDocumenti(elenco);
    if (Interrotto()) return false;
    return EsportaDocumenti(elenco, totale, tipoOperazione) >= 0;
}

int TSistemaTS::ContaDocumenti(TDataSet& elenco) {
    Apri(elenco);
    int n = 0;
    const TBookmark posizione = elenco.GetBookmark();
    TField* selezione = elenco.FieldByName("Selezione");
    for (elenco.First(); !elenco.Eof(); elenco.Next())
        if (selezione->AsBoolean()) ++n;
    elenco.GotoBookmark(posizione);
    return n;
}

bool TSistemaTS::Interrotto() {
    if (avanzamento_ && OsservaAvanzamento) OsservaAvanzamento(*avanzamento_);
    QCoreApplication::processEvents();
    return avanzamento_ != nullptr && avanzamento_->Interrotto();
}

void TSistemaTS::Avanza(const std::string& stato, int posizione, int massimo) {
    if (avanzamento_) avanzamento_->Aggiorna(stato, posizione, std::max(massimo, 0));
}

void TSistemaTS::AggiungiErrore(TStringList& errori, int numero, std::string_view modificatore,
                                std::string_view cliente, TDateTime data, std::string_view testo) {
    std::string nome;
    try {
        nome = TDC::ComponiNomeFileDocumento(numero, modificatore, cliente, data);
    } catch (const std::exception&) {
        // A name that cannot be a file name still identifies its document in the log.
        nome =
            std::string(TDC::PrefissoDocumento) + IntToStr(numero) + " - " + std::string(cliente);
    }
    errori.Add(nome + ": " + std::string(testo));
}

int TSistemaTS::EsportaDocumenti(TDataSet& elenco, int totale, const std::string& tipoOperazione) {
    TDcVantix& v = dc_.DcVantix();
    TDataSet& fatture = v.TabellaFattureTS;
    TDataSet& spese = v.TabellaSpeseTS;
    Svuota(fatture);
    Svuota(spese);
    TDataSet& impostazioni = v.TabellaSistemaTS;
    Apri(impostazioni);
    const bool conRiga = !impostazioni.IsEmpty();
    auto booleano = [&](const char* campo) {
        return conRiga && impostazioni.FieldByName(campo)->AsBoolean();
    };
    auto testo = [&](const char* campo) {
        return conRiga ? impostazioni.FieldByName(campo)->AsString() : std::string();
    };
    const bool totali = booleano("EsportaTotale");
    const bool includiIva = booleano("IncludiIva");
    const bool includiContributi = booleano("IncludiContributi");
    const std::string tipoSpesa = testo("TipoSpesa");
    const std::string flagTipoSpesa = testo("FlagTipoSpesa");

    TStringList errori;
    const std::string cartella = CartellaLavoro();
    TStringList lavoro;
    lavoro.Add(cartella + kArticoli);
    lavoro.Add(cartella + kCliente);
    TStringList membri;
    membri.Add(kArticoli);
    membri.Add(kCliente);
    int raccolti = 0;
    Apri(elenco);
    for (elenco.First(); !elenco.Eof(); elenco.Next()) {
        if (Interrotto()) return -1;
        Avanza("Esportazione documento " + IntToStr(raccolti) + " di " + IntToStr(totale), raccolti,
               totale);
        Chiave c;
        c.numero = static_cast<int>(elenco.FieldByName("Fattura")->AsInteger());
        c.modificatore = elenco.FieldByName("Modificatore")->AsString();
        c.cliente = elenco.FieldByName("Denominazione")->AsString();
        c.data = elenco.FieldByName("Data")->AsDateTime();
        c.tipologia = elenco.FieldByName("Tipologia")->AsString();
        if (!elenco.FieldByName("Selezione")->AsBoolean()) continue;
        auto errore = [&](const std::string& t) {
            AggiungiErrore(errori, c.numero, c.modificatore, c.cliente, c.data, t);
        };
        std::string documento;
        try {
            documento = dc_.ComponiPercorsoDocumento(tipologia_, c.numero, c.modificatore,
                                                     c.cliente, c.data);
        } catch (const std::exception& e) {
            errore(ExceptionMessage(e));
            continue;
        }
        if (!FileExists(documento) || !EstraiFiles(documento, membri, cartella, false)) {
            errore("Impossibile aprire il file '" + documento + "'.");
            continue;
        }
        if (!FileExists(lavoro[0])) {
            errore("Impossibile aprire il file '" + lavoro[0] + "'.");
            continue;
        }
        if (!FileExists(lavoro[1])) {
            errore("Impossibile aprire il file '" + lavoro[1] + "'.");
            continue;
        }

        try {
            TvekMemTable testata;
            testata.LoadFromFileViaFormat(ResolvePath(lavoro[1]), &dc_.SaveFormat);
            Apri(testata);
            testata.First();
            try {
                fatture.Append();
                CopyFieldsByName(testata, fatture);
                BooleaniVuoti(fatture);
                ImpostaChiavi(fatture, c);
                for (const char* campo :
                     {"ScostamentoScorporoNegativo", "ScostamentoScorporoPositivo"})
                    if (TField* s = testata.FindField(campo))
                        fatture.FieldByName(campo)->SetAsFloat(s->AsFloat());
                TField* pagamento = fatture.FieldByName("DataPagamento");
                if (!pagamento->IsNull() && pagamento->AsDateTime() != 0 &&
                    pagamento->AsDateTime() < c.data)
                    fatture.FieldByName("FlagPagamentoAnticipato")->SetAsString("1");
                fatture.FieldByName("FlagOperazione")->SetAsString(tipoOperazione);
                fatture.Post();
            } catch (const std::exception& e) {
                errore(ExceptionMessage(e));
                AnnullaRiga(fatture);
            }
        } catch (const std::exception& e) {
            errore(ExceptionMessage(e));
        }

        if (totali) {
            try {
                spese.Append();
                spese.FieldByName("IdxArticolo")->SetAsInteger(0);
                ImpostaChiavi(spese, c);
                double importo = elenco.FieldByName("ImportoTotale")->AsFloat();
                if (includiIva) importo += elenco.FieldByName("IVATotale")->AsFloat();
                if (includiContributi) importo += elenco.FieldByName("AliquotaTotale")->AsFloat();
                spese.FieldByName("Importo")->SetAsFloat(importo);
                if (!tipoSpesa.empty()) spese.FieldByName("TipoSpesa")->SetAsString(tipoSpesa);
                if (!flagTipoSpesa.empty())
                    spese.FieldByName("FlagTipoSpesa")->SetAsString(flagTipoSpesa);
                spese.Post();
            } catch (const std::exception& e) {
                errore(ExceptionMessage(e));
                AnnullaRiga(spese);
            }
        } else {
            try {
                TvekMemTable articoli;
                articoli.LoadFromFileViaFormat(ResolvePath(lavoro[0]), &dc_.SaveFormat);
                Apri(articoli);
                int p = 0;
                for (articoli.First(); !articoli.Eof(); articoli.Next(), ++p) {
                    try {
                        const std::unique_ptr<TImportiRiga> importi = CalcolaImportiRiga(articoli);
                        spese.Append();
                        CopyFieldsByName(articoli, spese);
                        spese.FieldByName("IdxArticolo")->SetAsInteger(p);
                        ImpostaChiavi(spese, c);
                        spese.FieldByName("Importo")->SetAsFloat(importi->ImportoTotale);
                        if (spese.FieldByName("TipoSpesa")->AsString().empty() &&
                            !tipoSpesa.empty())
                            spese.FieldByName("TipoSpesa")->SetAsString(tipoSpesa);
                        if (spese.FieldByName("FlagTipoSpesa")->AsString().empty() &&
                            !flagTipoSpesa.empty())
                            spese.FieldByName("FlagTipoSpesa")->SetAsString(flagTipoSpesa);
                        BooleaniVuoti(spese);
                        spese.Post();
                    } catch (const std::exception& e) {
                        errore(ExceptionMessage(e));
                        AnnullaRiga(spese);
                    }
                }
            } catch (const std::exception& e) {
                errore(ExceptionMessage(e));
            }
        }
        ++raccolti;
    }

    WriteFileAtomically(FileLog(), errori.Count() == 0 ? std::string() : errori.Text());
    if (errori.Count() > 0 &&
        MsgBox("MsgErr.ExportODBC",
               "Sono stati rilevati errori nell'esportazione dei documenti. Si desidera "
               "visualizzare il log degli errori?",
               "Rilevati errori in esportazione", MB_ICONERROR | MB_YESNO) == IDYES) {
        if (const pid_t pid = ShellExecuteProcess(nullptr, "open", FileLog(), {}, "", "Errore"))
            ReleaseProcess(pid);
    }
    return raccolti;
}

// ---------------------------------------------------------------------------------------------
// The files

std::string TSistemaTS::Esporta(const std::string& file, bool verifica, int modo) {
    if (modo == 3)
        EsportaXLS(file);
    else
        EsportaXML(file, verifica, modo);
    return {};
}

void TSistemaTS::EsportaXLS(const std::string& file) {
    EsportaDatasetXLS(dc_.DcVantix().TabellaFattureTS, file);
}

std::vector<std::string> TSistemaTS::ElaboraTemplate(std::vector<std::string>& righeTemplate,
                                                     std::vector<std::string>& messaggi,
                                                     bool tronca) {
    TServiziTemplate servizi;
    servizi.tabelle = &Tabelle();
    servizi.avviso = [](const std::string& testo) { ShowMessageBox(testo, "", MB_OK); };
    const std::string cartella =
        CartellaTemplate.empty() ? AppSubDir("Templates") : CartellaTemplate;
    return ElaboraTemplateDaCartella(TDialettoTemplate::SistemaTS, cartella, servizi, righeTemplate,
                                     messaggi, tronca);
}

void TSistemaTS::VerificaSpese(std::vector<std::string>& messaggi) {
    // The schema wants at least one expense per document: a document without any would be
    // written with the values of whatever expense row the walk stands on.
    TDataSet& fatture = dc_.DcVantix().TabellaFattureTS;
    TDataSet& spese = dc_.DcVantix().TabellaSpeseTS;
    Apri(fatture);
    Apri(spese);
    std::set<std::string> conSpese;
    auto chiave = [](TDataSet& t) {
        return t.FieldByName("Tipologia")->AsString() + "|" + t.FieldByName("Numero")->AsString() +
               "|" + t.FieldByName("Modificatore")->AsString() + "|" +
               t.FieldByName("Data")->AsString();
    };
    const TBookmark ps = spese.GetBookmark();
    for (spese.First(); !spese.Eof(); spese.Next()) conSpese.insert(chiave(spese));
    spese.GotoBookmark(ps);
    const TBookmark pf = fatture.GetBookmark();
    for (fatture.First(); !fatture.Eof(); fatture.Next()) {
        if (conSpese.count(chiave(fatture)) > 0) continue;
        std::string doc = fatture.FieldByName("Numero")->AsString();
        const std::string mod = fatture.FieldByName("Modificatore")->AsString();
        if (!mod.empty()) doc += "." + mod;
        const TMessageParams p{doc};
        messaggi.push_back(
            ReplaceMessageParams("Il documento {0} non contiene voci di spesa.", &p));
    }
    fatture.GotoBookmark(pf);
}

void TSistemaTS::EsportaXML(const std::string& file, bool verifica, int modo) {
    TDataSet& fatture = dc_.DcVantix().TabellaFattureTS;
    Apri(fatture);
    if (fatture.IsEmpty()) {
        // The file needs at least one document: an empty one would not be valid.
        MsgError("MsgErr.SistemaTSNessunDocumento",
                 "Nessun documento selezionato da esportare: il file non è stato prodotto.");
        return;
    }
    std::vector<std::string> righeTemplate;
    std::vector<std::string> messaggi;
    const std::vector<std::string> uscita = ElaboraTemplate(righeTemplate, messaggi, !verifica);
    if (verifica) {
        VerificaSpese(messaggi);
        if (!messaggi.empty()) {
            TStringList voci;
            for (const std::string& m : messaggi) voci.Add(m);
            std::unique_ptr<TFormConfermaLista> lista(ConfermaLista::Create());
            if (!lista) return;
            const std::unique_ptr<TStringList> scelte = lista->Execute(
                "Errori validazione",
                "Durante la generazione del file XML sono stati riscontrati i seguenti "
                "errori.<br><br>Il documento prodotto potrebbe non essere valido.",
                voci, true, true, true, 560, 460, 90);
            if (!scelte || scelte->Count() == 0) return;
        }
        Esporta(file, false, modo);
        return;
    }
    try {
        WriteFileAtomically(file, TestoXmlTs(uscita));
    } catch (const std::exception& e) {
        const TMessageParams p{file, ExceptionMessage(e)};
        MsgErrorParams("MsgErr.CannotWriteXmlTs",
                       "Non è stato possibile scrivere il file {0}.\n\n{1}", p);
        return;
    }
    // The tool's runs of modes 1 and 2 are not available yet in this build.
}

// ---------------------------------------------------------------------------------------------
// The tool's properties

std::vector<std::string> TSistemaTS::ScriviProperties(const std::string& ingresso, int funzione,
                                                      const std::vector<std::string>& aggiuntive) {
    TDcVantix& v = dc_.DcVantix();
    TDataSet& imp = v.TabellaSistemaTS;
    Apri(imp);
    const bool conRiga = !imp.IsEmpty();
    auto campo = [&](const char* nome) {
        return conRiga ? imp.FieldByName(nome)->AsString() : std::string();
    };
    auto segreto = [&](const char* nome) {
        const std::string s = campo(nome);
        return s.empty() ? s : DecryptPasswordField(s);
    };
    std::string uscita = "_ENC";
    if (!ingresso.empty())
        uscita = ExtractFilePath(ingresso) + ChangeFileExt(ExtractFileName(ingresso), "") + "_ENC" +
                 ExtractFileExt(ingresso);
    TDataSet& ditta = dc_.TabellaDitta;
    const std::string cf = ditta.Active() && !ditta.IsEmpty() && !ditta.Eof()
                               ? ditta.FieldByName("CodiceFiscale")->AsString()
                               : std::string();
    std::vector<std::string> righe{"TIPO_FUNZIONE=" + IntToStr(funzione),
                                   AmbienteTest() ? "AMBIENTE=TEST" : "AMBIENTE=PRODUZIONE",
                                   "VERBOSE=TRUE",
                                   "FILE_SCAMBIO=" + Barre(PercorsoTempSistemaTS(NomeScambioTs)),
                                   "XML_PATH_INPUT=" + Barre(ingresso),
                                   "XML_PATH_OUTPUT=" + Barre(uscita),
                                   "ZIP_PATH=" + Barre(PercorsoTempSistemaTS("SistemaTS.zip")),
                                   "CERT_PATH=" + Barre(PercorsoSistemaTS("SanitelCF.cer")),
                                   "SISTEMATS_UTENTE=" + campo("Utente"),
                                   "SISTEMATS_PASSWORD=" + segreto("Password"),
                                   "SISTEMATS_PINCODE=" + segreto("Pincode"),
                                   "CERT_PASSPHRASE=" + segreto("CertPassphrase"),
                                   "CF_PROPRIETARIO=" + cf,
                                   "CODICE_REGIONE=" + campo("CodiceRegione"),
                                   "CODICE_ASL=" + campo("CodiceAsl"),
                                   "CODICE_SSA=" + campo("CodiceSsa")};
    for (const std::string& r : aggiuntive) righe.push_back(r);
    return righe;
}
