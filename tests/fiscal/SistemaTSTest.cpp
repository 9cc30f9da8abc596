// The health-expense export over a company with an archive: the collection of the selected
// documents in totals and detail mode, the log of the documents that cannot be read, the XML
// file written as exact bytes and checked against the official schema with xmllint, the
// check pass's refusal and the properties of the tool's runs.
#include "fiscal/SistemaTS.h"

#include <QListWidget>
#include <QProcess>

#include "Support/Avanzamento.h"
#include "Support/Binding.h"
#include "Support/ConfermaLista.h"
#include "fiscal/StrumentiFiscali.h"
#include "platform/base/SafeFile.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

std::string FileCondiviso(const std::string& relativo) {
    return std::string(ZV_SHARED_DIR) + "/" + relativo;
}
constexpr const char* kSchema = "formats/sistemats/730_precompilata.xsd";

std::string S(const QString& q) {
    return q.toStdString();
}

std::string JoinLines(const std::vector<std::string>& v) {
    std::string r;
    for (const std::string& s : v) r += s + "\n";
    return r;
}

// One expense line of a composed document.
struct Voce {
    double quantita = 1;
    double prezzo = 10;
    std::string tipoSpesa;
};

struct Doc {
    int numero = 1;
    std::string modificatore;
    TDateTime data = EncodeDate(2024, 3, 15);
    TDateTime pagamento = EncodeDate(2024, 3, 15);
    std::string codiceFiscale = "RSSMRA80A01F205X";
    std::vector<Voce> voci = {Voce{}};
    double totale = 100, iva = 22, contributi = 4;
    bool selezionato = true;
};

class SistemaTSTest : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        TvekMemTable& ditta = dc->TabellaDitta;
        ditta.Edit();
        ditta.FieldByName("CodiceFiscale")->SetAsString("RSSMRA70A01F205Z");
        ditta.FieldByName("PartitaIVA")->SetAsString("01234567890");
        ditta.Post();
        Impostazioni(false, false, false, "SP", "");
        dc->TabellaFatture.Open();
        dc->TabellaFatture.EmptyTable();
        // The installed template and hints, as the program finds them.
        cartellaTemplate = std::string(ZV_SOURCE_DIR) + "/fiscal/templates";
    }

    // The settings row, written when the export starts (saving a document reloads the tables).
    void Impostazioni(bool totali, bool iva, bool contributi, const std::string& tipo,
                      const std::string& flag) {
        impostazioni_ = [=, this] { ScriviImpostazioni(totali, iva, contributi, tipo, flag); };
    }
    void ScriviImpostazioni(bool totali, bool iva, bool contributi, const std::string& tipo,
                            const std::string& flag) {
        TvekMemTable& t = dc->DcVantix().TabellaSistemaTS;
        if (!t.Active()) t.Open();
        t.EmptyTable();
        t.Append();
        t.FieldByName("CodiceRegione")->SetAsString("030");
        t.FieldByName("CodiceAsl")->SetAsString("308");
        t.FieldByName("CodiceSsa")->SetAsString("123456");
        t.FieldByName("TipoSpesa")->SetAsString(tipo);
        t.FieldByName("FlagTipoSpesa")->SetAsString(flag);
        t.FieldByName("EsportaTotale")->SetAsBoolean(totali);
        t.FieldByName("IncludiIva")->SetAsBoolean(iva);
        t.FieldByName("IncludiContributi")->SetAsBoolean(contributi);
        t.FieldByName("Utente")->SetAsString("UTENTE1");
        t.FieldByName("Password")->SetAsString(EncryptPasswordField("pa=ss"));
        t.FieldByName("Pincode")->SetAsString(EncryptPasswordField("1234567890"));
        t.FieldByName("CertPassphrase")->SetAsString(EncryptPasswordField("frase"));
        t.FieldByName("Ambiente")->SetAsInteger(0);
        t.Post();
    }

    // A stored document with its index row, selected or not.
    void Salva(const Doc& d) {
        archivio->ImpostaTipologia("FT");
        std::vector<Linea> linee;
        for (const Voce& v : d.voci) linee.push_back({"A", v.quantita, false, v.prezzo});
        Componi(d.numero, d.modificatore, "Cliente " + std::to_string(d.numero), d.data, linee);
        TvekMemTable& t = dc->TabellaClienteInFattura;
        t.Edit();
        if (d.pagamento != 0) t.FieldByName("DataPagamento")->SetAsDateTime(d.pagamento);
        t.FieldByName("CodiceFiscale")->SetAsString(d.codiceFiscale);
        t.Post();
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        r.First();
        for (const Voce& v : d.voci) {
            r.Edit();
            r.FieldByName("TipoSpesa")->SetAsString(v.tipoSpesa);
            r.Post();
            r.Next();
        }
        ASSERT_TRUE(archivio->SalvaFileDocumentoData(d.data, d.numero, d.modificatore,
                                                     "Cliente " + std::to_string(d.numero)));
        RigaElenco(d.numero, d.modificatore, "Cliente " + std::to_string(d.numero), d.data);
        TvekMemTable& e = dc->TabellaFatture;
        e.Edit();
        e.FieldByName("Selezione")->SetAsBoolean(d.selezionato);
        e.FieldByName("ImportoTotale")->SetAsFloat(d.totale);
        e.FieldByName("IVATotale")->SetAsFloat(d.iva);
        e.FieldByName("AliquotaTotale")->SetAsFloat(d.contributi);
        e.Post();
    }

    bool Raccogli(TSistemaTS& ts, const std::string& operazione = "I") {
        impostazioni_();
        return ts.RaccogliDati(dc->TabellaFatture, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31),
                               "", "FT", operazione);
    }

    // (IdxArticolo, TipoSpesa, Importo) of every expense row.
    std::vector<std::string> Spese() {
        std::vector<std::string> r;
        TDataSet& s = dc->DcVantix().TabellaSpeseTS;
        for (s.First(); !s.Eof(); s.Next())
            r.push_back(s.FieldByName("Numero")->AsString() + "/" +
                        s.FieldByName("IdxArticolo")->AsString() + " " +
                        s.FieldByName("TipoSpesa")->AsString() + " " +
                        FloatToStr(s.FieldByName("Importo")->AsFloat()));
        return r;
    }

    static std::string Valida(const std::string& percorso) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("xmllint",
                {"--noout", "--nonet", "--schema", QString::fromStdString(FileCondiviso(kSchema)),
                 QString::fromStdString(percorso)});
        if (!p.waitForFinished(60000)) return "xmllint did not finish";
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return "";
        return p.readAll().toStdString();
    }

    std::string Scrivi(TSistemaTS& ts, const std::string& nome = "spese.xml") {
        const std::string file = Shared() + nome;
        ts.CartellaTemplate = cartellaTemplate;
        ts.Esporta(file, true, 0);
        return file;
    }

    ScriptedUi ui;
    std::string cartellaTemplate;
    std::function<void()> impostazioni_;
};

#define ZV_SALTA_SENZA_SCHEMA()                                                          \
    do {                                                                                 \
        if (!FileExists(FileCondiviso(kSchema)))                                         \
            GTEST_SKIP() << "the shared folder beside the repository is absent ("        \
                         << FileCondiviso(kSchema) << " not found): this test needs it"; \
    } while (false)

// --- collection --------------------------------------------------------------------------------

struct CasoTotali {
    const char* nome;
    bool iva, contributi;
    double atteso;
};

class Totali : public SistemaTSTest, public ::testing::WithParamInterface<CasoTotali> {};

TEST_P(Totali, ImportoDellaRigaDiElencoConLeInclusioniScelte) {
    const CasoTotali& c = GetParam();
    Impostazioni(true, c.iva, c.contributi, "SP", "1");
    Doc d;
    d.voci = {Voce{2, 30, ""}, Voce{1, 40, ""}};
    Salva(d);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    EXPECT_EQ(Spese(), std::vector<std::string>{"1/0 SP " + FloatToStr(c.atteso)});
    TDataSet& s = dc->DcVantix().TabellaSpeseTS;
    s.First();
    EXPECT_EQ(s.FieldByName("FlagTipoSpesa")->AsString(), "1");
}

INSTANTIATE_TEST_SUITE_P(Modi, Totali,
                         ::testing::Values(CasoTotali{"ConIvaEContributi", true, true, 126},
                                           CasoTotali{"SoloImponibile", false, false, 100},
                                           CasoTotali{"ConIva", true, false, 122}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(SistemaTSTest, DettaglioUnaVocePerRigaConIlTipoPropriOQuelloPredefinito) {
    Doc d;
    d.voci = {Voce{2, 12.5, "FC"}, Voce{1, 30, ""}, Voce{3, 0.333, "AD"}};
    Salva(d);
    Doc escluso;
    escluso.numero = 2;
    escluso.selezionato = false;
    Salva(escluso);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts, "V"));
    EXPECT_EQ(Spese(), (std::vector<std::string>{"1/0 FC 25", "1/1 SP 30", "1/2 AD 0,99"}));
    TDataSet& f = dc->DcVantix().TabellaFattureTS;
    ASSERT_EQ(f.RecordCount(), 1);
    f.First();
    EXPECT_EQ(f.FieldByName("FlagOperazione")->AsString(), "V");
    EXPECT_EQ(f.FieldByName("CodiceFiscale")->AsString(), "RSSMRA80A01F205X");
    EXPECT_EQ(ts.Anno(), 2024);
    EXPECT_EQ(ts.Tipologia(), "FT");
    EXPECT_EQ(Byte(TSistemaTS::FileLog()), "");
}

TEST_F(SistemaTSTest, DettaglioSenzaTipoPredefinitoLasciaIlTipoVuoto) {
    Impostazioni(false, false, false, "", "");
    Salva(Doc{});
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    EXPECT_EQ(Spese(), std::vector<std::string>{"1/0  10"});
}

TEST_F(SistemaTSTest, PagamentoAnticipatoSoloConUnaDataPrecedente) {
    struct Caso {
        TDateTime pagamento;
        const char* flag;
    };
    const Caso casi[] = {{EncodeDate(2024, 3, 1), "1"},
                         {EncodeDate(2024, 3, 15), ""},
                         {EncodeDate(2024, 4, 1), ""},
                         {0, ""}};
    int n = 1;
    for (const Caso& c : casi) {
        Doc d;
        d.numero = n++;
        d.pagamento = c.pagamento;
        Salva(d);
    }
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    TDataSet& f = dc->DcVantix().TabellaFattureTS;
    ASSERT_EQ(f.RecordCount(), 4);
    int i = 0;
    for (f.First(); !f.Eof(); f.Next(), ++i)
        EXPECT_EQ(f.FieldByName("FlagPagamentoAnticipato")->AsString(), casi[i].flag) << i;
}

TEST_F(SistemaTSTest, NessunaSelezioneTabelleVuoteELogRiscrittoVuoto) {
    Doc d;
    d.selezionato = false;
    Salva(d);
    WriteFileAtomically(TSistemaTS::FileLog(), "vecchio\r\n");
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    EXPECT_EQ(TSistemaTS::ContaDocumenti(dc->TabellaFatture), 0);
    EXPECT_EQ(dc->DcVantix().TabellaFattureTS.RecordCount(), 0);
    EXPECT_EQ(dc->DcVantix().TabellaSpeseTS.RecordCount(), 0);
    EXPECT_EQ(Byte(TSistemaTS::FileLog()), "");
}

TEST_F(SistemaTSTest, DocumentoMancanteNelLogESaltato) {
    Salva(Doc{});
    RigaElenco(9, "", "Assente", EncodeDate(2024, 5, 2));
    dc->TabellaFatture.Edit();
    dc->TabellaFatture.FieldByName("Selezione")->SetAsBoolean(true);
    dc->TabellaFatture.Post();
    ui.AnswerMessage(IDNO);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    EXPECT_EQ(dc->DcVantix().TabellaFattureTS.RecordCount(), 1);
    const std::string log = Byte(TSistemaTS::FileLog());
    EXPECT_NE(log.find("Doc9 - Assente (2-5-2024): Impossibile aprire il file '"),
              std::string::npos)
        << log;
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.History()[0].text.find("Sono stati rilevati errori"), std::string::npos);
}

TEST_F(SistemaTSTest, InterruzioneRestituisceFalso) {
    Salva(Doc{});
    Doc d2;
    d2.numero = 2;
    Salva(d2);
    TSistemaTS ts(*dc, 0);
    int passi = 0;
    ts.OsservaAvanzamento = [&](TFormAvanzamento& f) {
        if (++passi == 3) f.BtnInterrompiClick();
    };
    ui.AnswerMessage(IDYES);
    EXPECT_FALSE(Raccogli(ts));
    EXPECT_EQ(dc->DcVantix().TabellaFattureTS.RecordCount(), 1);
}

// --- XML file ------------------------------------------------------------------------------------

TEST_F(SistemaTSTest, FileXmlByteEsatti) {
    Doc d;
    d.voci = {Voce{2, 12.5, "FC"}, Voce{1, 30, ""}};
    Salva(d);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    const std::string file = Scrivi(ts);
    const std::string atteso =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<precompilata>\r\n"
        "\t<proprietario>\r\n"
        "\t\t<codiceRegione>030</codiceRegione>\r\n"
        "\t\t<codiceAsl>308</codiceAsl>\r\n"
        "\t\t<codiceSSA>123456</codiceSSA>\r\n"
        "\t\t<cfProprietario>RSSMRA70A01F205Z</cfProprietario>\r\n"
        "\t</proprietario>\r\n"
        "\t<documentoSpesa>\r\n"
        "\t\t<idSpesa>\r\n"
        "\t\t\t<pIva>01234567890</pIva>\r\n"
        "\t\t\t<dataEmissione>2024-03-15</dataEmissione>\r\n"
        "\t\t\t<numDocumentoFiscale>\r\n"
        "\t\t\t\t<dispositivo>1</dispositivo>\r\n"
        "\t\t\t\t<numDocumento>1</numDocumento>\r\n"
        "\t\t\t</numDocumentoFiscale>\r\n"
        "\t\t</idSpesa>\r\n"
        "\t\t<dataPagamento>2024-03-15</dataPagamento>\r\n"
        "\t\t<flagOperazione>I</flagOperazione>\r\n"
        "\t\t<cfCittadino>RSSMRA80A01F205X</cfCittadino>\r\n"
        "\t\t<voceSpesa>\r\n"
        "\t\t\t<tipoSpesa>FC</tipoSpesa>\r\n"
        "\t\t\t<importo>25.00</importo>\r\n"
        "\t\t</voceSpesa>\r\n"
        "\t\t<voceSpesa>\r\n"
        "\t\t\t<tipoSpesa>SP</tipoSpesa>\r\n"
        "\t\t\t<importo>30.00</importo>\r\n"
        "\t\t</voceSpesa>\r\n"
        "\t</documentoSpesa>\r\n"
        "</precompilata>";
    EXPECT_EQ(Byte(file), atteso);
    EXPECT_TRUE(ui.History().empty());
}

struct CasoXml {
    const char* nome;
    std::function<void(SistemaTSTest&)> prepara;
    const char* operazione;
    bool totali;
    // Filled in after the collection (the refund of an operation R).
    bool rimborso;
    const char* contiene;
};

class FileXml : public SistemaTSTest, public ::testing::WithParamInterface<CasoXml> {
public:
    void SalvaDoc(const Doc& d) { Salva(d); }
    void Imposta(bool t, bool i, bool c) { Impostazioni(t, i, c, "SP", "1"); }
};

TEST_P(FileXml, ValidoPerLoSchema) {
    ZV_SALTA_SENZA_SCHEMA();
    const CasoXml& c = GetParam();
    c.prepara(*this);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts, c.operazione));
    if (c.rimborso) {
        TDataSet& f = dc->DcVantix().TabellaFattureTS;
        f.First();
        f.Edit();
        f.FieldByName("NumeroRimborso")->SetAsInteger(44);
        f.FieldByName("DataRimborso")->SetAsDateTime(EncodeDate(2024, 6, 30));
        f.Post();
    }
    const std::string file = Scrivi(ts);
    EXPECT_TRUE(ui.History().empty());
    const std::string testo = Byte(file);
    EXPECT_NE(testo.find(c.contiene), std::string::npos) << testo;
    EXPECT_EQ(testo.substr(0, 3), "<?x");
    EXPECT_EQ(Valida(file), "");
}

INSTANTIATE_TEST_SUITE_P(
    Casi, FileXml,
    ::testing::Values(
        CasoXml{"TotaliConInclusioni",
                [](SistemaTSTest& t) {
                    static_cast<FileXml&>(t).Imposta(true, true, true);
                    static_cast<FileXml&>(t).SalvaDoc(Doc{});
                },
                "I", true, false, "<importo>126.00</importo>\r\n"},
        CasoXml{"DettaglioTreRighe",
                [](SistemaTSTest& t) {
                    Doc d;
                    d.voci = {Voce{1, 10, "TK"}, Voce{2, 5.5, "FC"}, Voce{1, 99999.99, "AS"}};
                    static_cast<FileXml&>(t).SalvaDoc(d);
                },
                "I", false, false,
                "<importo>10.00</importo>\r\n\t\t</voceSpesa>\r\n\t\t<voceSpesa>\r\n"
                "\t\t\t<tipoSpesa>FC</tipoSpesa>\r\n\t\t\t<importo>11.00</importo>"},
        CasoXml{"PagamentoAnticipato",
                [](SistemaTSTest& t) {
                    Doc d;
                    d.pagamento = EncodeDate(2024, 2, 1);
                    static_cast<FileXml&>(t).SalvaDoc(d);
                },
                "I", false, false,
                "<dataPagamento>2024-02-01</dataPagamento>\r\n\t\t<flagPagamentoAnticipato>1<"},
        CasoXml{"Variazione", [](SistemaTSTest& t) { static_cast<FileXml&>(t).SalvaDoc(Doc{}); },
                "V", false, false, "<flagOperazione>V</flagOperazione>"},
        CasoXml{"RimborsoConDocumento",
                [](SistemaTSTest& t) { static_cast<FileXml&>(t).SalvaDoc(Doc{}); }, "R", false,
                true,
                "<idRimborso>\r\n\t\t\t<pIva>01234567890</pIva>\r\n\t\t\t<dataEmissione>2024-06-"
                "30</dataEmissione>"},
        CasoXml{"Cancellazione", [](SistemaTSTest& t) { static_cast<FileXml&>(t).SalvaDoc(Doc{}); },
                "C", false, false, "<flagOperazione>C</flagOperazione>"},
        CasoXml{"DueDocumentiConDueEUnaVoce",
                [](SistemaTSTest& t) {
                    Doc a;
                    a.voci = {Voce{1, 1, "TK"}, Voce{1, 2, "FC"}};
                    Doc b;
                    b.numero = 2;
                    b.voci = {Voce{1, 3, "AD"}};
                    static_cast<FileXml&>(t).SalvaDoc(a);
                    static_cast<FileXml&>(t).SalvaDoc(b);
                },
                "I", false, false,
                "<importo>2.00</importo>\r\n\t\t</voceSpesa>\r\n\t</documentoSpesa>\r\n"
                "\t<documentoSpesa>"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(SistemaTSTest, ErroriDiValidazioneRifiutatiNessunFile) {
    Doc d;
    d.codiceFiscale = "";
    d.pagamento = 0;
    Salva(d);
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    std::vector<std::string> voci;
    ui.AnswerModal([&voci](QDialog& dlg) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(dlg);
        EXPECT_EQ(S(lista.windowTitle()), "Errori validazione");
        for (int i = 0; i < lista.Lista->count(); ++i)
            voci.push_back(S(lista.Lista->item(i)->text()));
        lista.BtnAnnullaClick();
        return dlg.result();
    });
    const std::string file = Scrivi(ts);
    EXPECT_FALSE(FileExists(file));
    const std::string tutte = JoinLines(voci);
    EXPECT_EQ(voci.size(), 1u) << tutte;
    EXPECT_EQ(tutte.find("<dataPagamento> "), 0u) << tutte;
    EXPECT_NE(tutte.find(" obbligatorio.  (Doc. 1) "), std::string::npos) << tutte;
}

TEST_F(SistemaTSTest, DocumentoSenzaVociSegnalatoEConfermato) {
    Salva(Doc{});
    TSistemaTS ts(*dc, 0);
    ASSERT_TRUE(Raccogli(ts));
    dc->DcVantix().TabellaSpeseTS.EmptyTable();
    std::vector<std::string> voci;
    ui.AnswerModal([&voci](QDialog& dlg) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(dlg);
        for (int i = 0; i < lista.Lista->count(); ++i)
            voci.push_back(S(lista.Lista->item(i)->text()));
        lista.BtnConfermaClick();
        return dlg.result();
    });
    const std::string file = Scrivi(ts);
    EXPECT_NE(std::find(voci.begin(), voci.end(), "Il documento 1 non contiene voci di spesa."),
              voci.end());
    EXPECT_TRUE(FileExists(file));
}

// --- properties ----------------------------------------------------------------------------------

TEST_F(SistemaTSTest, PropertiesNellOrdineDelloStrumento) {
    struct Caso {
        int ambiente;
        std::string ingresso;
        int funzione;
        std::vector<std::string> aggiuntive;
        const char* ambienteAtteso;
        std::string uscitaAttesa;
    };
    const std::string tmp = PercorsoTempSistemaTS("");
    const std::string cert = PercorsoSistemaTS("SanitelCF.cer");
    const Caso casi[] = {
        {0, "/dati/spese 2024.xml", 1, {}, "AMBIENTE=TEST", "/dati/spese 2024_ENC.xml"},
        {1, "", 5, {"PROTOCOLLO=24010112345678"}, "AMBIENTE=PRODUZIONE", "_ENC"},
        {0, "", 7, {"PROTOCOLLO=1", "OUTPUT_PATH=/t/DettaglioCsv.csv"}, "AMBIENTE=TEST", "_ENC"}};
    impostazioni_();
    for (const Caso& c : casi) {
        TSistemaTS ts(*dc, c.ambiente);
        std::vector<std::string> atteso{"TIPO_FUNZIONE=" + std::to_string(c.funzione),
                                        c.ambienteAtteso,
                                        "VERBOSE=TRUE",
                                        "FILE_SCAMBIO=" + tmp + "SistemaTS_Scambio.txt",
                                        "XML_PATH_INPUT=" + c.ingresso,
                                        "XML_PATH_OUTPUT=" + c.uscitaAttesa,
                                        "ZIP_PATH=" + tmp + "SistemaTS.zip",
                                        "CERT_PATH=" + cert,
                                        "SISTEMATS_UTENTE=UTENTE1",
                                        "SISTEMATS_PASSWORD=pa=ss",
                                        "SISTEMATS_PINCODE=1234567890",
                                        "CERT_PASSPHRASE=frase",
                                        "CF_PROPRIETARIO=RSSMRA70A01F205Z",
                                        "CODICE_REGIONE=030",
                                        "CODICE_ASL=308",
                                        "CODICE_SSA=123456"};
        for (const std::string& r : c.aggiuntive) atteso.push_back(r);
        EXPECT_EQ(ts.ScriviProperties(c.ingresso, c.funzione, c.aggiuntive), atteso) << c.funzione;
    }
}

}  // namespace
