// Replication of the shown document to several customers: consecutive numbers after the
// confirmation list, the stock taken by each replica, the payment rule, and nothing made when
// the list is cancelled or the chronology question refused.
#include <gtest/gtest.h>

#include <QListWidget>

#include "Support/ConfermaLista.h"
#include "archive/ReplicaDocumenti.h"
#include "documents/Importi.h"
#include "platform/base/Codec.h"
#include "registries/DataWrapper.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// The date of the replicas. It must fall after document 41's 10 January 2018, or the chronology
// question would appear in tests that script no answer for it. It shows up in the file names as
// 3-2-2018.
const TDateTime kData = EncodeDate(2018, 2, 3);

class Replica : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        // The highest number in the index, so the replicas start from 42.
        Documento(41, "", "Primo", EncodeDate(2018, 1, 10));
        archivio->SalvaElencoCorrente(2018);
        TvekMemTable& clienti = dc->TabellaClienti;
        if (!clienti.Active()) clienti.Open();
        for (const char* nome : {"Alfa", "Beta", "Gamma"}) {
            clienti.Append();
            clienti.FieldByName("Denominazione")->SetAsString(nome);
            clienti.FieldByName("ModalitaPagamento")->SetAsString(std::string("Bonifico ") + nome);
            clienti.Post();
        }
        // The list follows the order of the table, and that order decides the numbers: Alfa gets
        // 42, Beta 43, Gamma 44.
        for (clienti.First(); !clienti.Eof(); clienti.Next())
            lista.push_back(std::make_unique<TDwCliente>(clienti));
        // The shown document: two screws taken from the stock.
        Componi(41, "", "Primo", EncodeDate(2018, 1, 10), {{"VITE", 2, true}});
        TvekMemTable& t = dc->TabellaClienteInFattura;
        t.Edit();
        // Unlike any customer's own text, which starts with Bonifico, so a replica shows which of
        // the two sources its payment came from.
        t.FieldByName("ModalitaPagamento")->SetAsString("Rimessa diretta");
        t.Post();
        for (TvekMemTable* v :
             {&dc->TabellaVecchioClienteInFattura, &dc->TabellaVecchiArticoliInFattura}) {
            if (!v->Active()) v->Open();
            v->EmptyTable();
        }
    }
    // Gives 0 for an item that is not in the stock as well as for one that has run out.
    double Scorta(const char* nome) {
        TvekMemTable& m = vantix->TabellaMagazzino;
        return m.Locate("Nome", Variant(nome), 0) ? m.FieldByName("Quantita")->AsFloat() : 0;
    }
    // Finding the document puts the index on its row, and the customer name needed to read the
    // file is taken from there, so the two calls must keep this order. Reading replaces the shown
    // document. It works only for documents dated kData.
    std::string Pagamento(int numero) {
        EXPECT_TRUE(archivio->TrovaDocumento(numero, ""));
        EXPECT_TRUE(archivio->LeggiDocumento(
            numero, "", dc->TabellaFatture.FieldByName("Denominazione")->AsString(), kData));
        dc->TabellaClienteInFattura.First();
        return dc->TabellaClienteInFattura.FieldByName("ModalitaPagamento")->AsString();
    }

    TClientiReplica lista;
    ScriptedUi ui;
};

TEST_F(Replica, ThreeCustomersGetTheNextThreeNumbersAfterTheConfirmationList) {
    std::vector<std::string> righe;
    ui.AnswerModal([&righe](QDialog& d) {
        auto& f = static_cast<TFormConfermaLista&>(d);
        EXPECT_EQ(S(f.windowTitle()), "Conferma replica FT");
        for (int i = 0; i < f.Lista->count(); ++i) righe.push_back(S(f.Lista->item(i)->text()));
        f.BtnConfermaClick();
        return f.result();
    });
    TReplicaDocumenti replica(*archivio);
    // The confirmation only lists what would be made; the documents come from the separate call
    // below.
    ASSERT_TRUE(replica.ConfermaReplica(lista, kData));
    ASSERT_EQ(righe.size(), 3u);
    EXPECT_NE(righe[0].find("Doc42 - Alfa (3-2-2018)"), std::string::npos) << righe[0];
    EXPECT_NE(righe[1].find("Doc43 - Beta (3-2-2018)"), std::string::npos) << righe[1];
    EXPECT_NE(righe[2].find("Doc44 - Gamma (3-2-2018)"), std::string::npos) << righe[2];

    int mostrati = 0;
    // Set before the replication so that its calls are counted: one display is expected, of the
    // last replica, and not one for each.
    archivio->VisualizzaDocumento = [&](int n, const std::string&, const std::string&, TDateTime) {
        EXPECT_EQ(n, 44);
        ++mostrati;
    };
    const double prima = Scorta("VITE");
    ASSERT_TRUE(replica.ReplicaDocumenti(lista, kData, false));
    EXPECT_EQ(mostrati, 1);
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{41, 42, 43, 44}));
    // Three replicas with two screws each take 6 from the stock.
    EXPECT_DOUBLE_EQ(Scorta("VITE"), prima - 6);
    EXPECT_TRUE(FileExists(CartellaFT() + "Doc43 - Beta (3-2-2018).zvt"));
    // Without the flag each replica takes its customer's own payment text.
    EXPECT_EQ(Pagamento(43), "Bonifico Beta");
}

TEST_F(Replica, WithTheFlagEveryReplicaKeepsTheShownDocumentsPaymentText) {
    TReplicaDocumenti replica(*archivio);
    // Called without the confirmation list before it: the replication does not depend on that
    // step, and the caller has to ask first.
    ASSERT_TRUE(replica.ReplicaDocumenti(lista, kData, true));
    EXPECT_EQ(Pagamento(42), "Rimessa diretta");
    EXPECT_EQ(Pagamento(44), "Rimessa diretta");
}

TEST_F(Replica, ACancelledListOrARefusedChronologyMakesNothing) {
    ui.AnswerModal([](QDialog& d) {
        static_cast<TFormConfermaLista&>(d).BtnAnnullaClick();
        return static_cast<TFormConfermaLista&>(d).result();
    });
    TReplicaDocumenti replica(*archivio);
    EXPECT_FALSE(replica.ConfermaReplica(lista, kData));
    // A document dated after the replicas' date: the question, refused.
    ui.AnswerMessage(IDNO);
    // 2 January comes before document 41's 10 January, which raises the question. Answering no
    // gives false and leaves 41 as the only number.
    EXPECT_FALSE(replica.ReplicaDocumenti(lista, EncodeDate(2018, 1, 2), false));
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{41}));
}

}  // namespace
