// The fixture of the wizard page tests: a company with an archive, the current-document tables
// of a new invoice, helpers that type lines and build pages that are freed after each test.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "documents/wizard/InserimentoArticoli.h"
#include "documents/wizard/InserimentoCliente.h"
#include "documents/wizard/InserimentoIVA.h"
#include "platform/base/Codec.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"

namespace wizard_test {

const TDateTime kData = EncodeDate(2018, 2, 3);

// Renders the page at the narrow and the wide size the wizard's windows are checked at
// ("<page>_narrow", "<page>_wide") and expects no rendering problem at either.
inline void ControllaResa(QWidget& pagina) {
    for (const auto& [size, coda] :
         {std::pair{QSize(560, 520), "_narrow"}, std::pair{QSize(1000, 760), "_wide"}}) {
        const std::string png = S(pagina.objectName()) + coda;
        std::string tutti;
        for (const std::string& r : RenderProblems(pagina, size, png)) tutti += r + "\n";
        EXPECT_EQ(tutti, "") << png;
    }
}

class Pagine : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        archivio->ImpostaTipologia("FT");
        for (TvekMemTable* t : {&dc->TabellaClienteInFattura, &dc->TabellaVecchioClienteInFattura,
                                &dc->TabellaClienti, &dc->TabellaCommenti})
            if (!t->Active()) t->Open();
        TestataNuova();
        contesto = std::make_unique<TContestoWizard>(
            TContestoWizard{*dc, stato, *archivio, nullptr, nullptr});
    }
    void TearDown() override {
        for (QPointer<QWidget>& p : pagine)
            if (p) delete p.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        contesto.reset();
        ArchivioTest::TearDown();
    }
    // The blank header of a new invoice, as the wizard's start leaves it.
    void TestataNuova() {
        dc->TabellaClienteInFattura.EmptyTable();
        dc->TabellaClienteInFattura.Append();
        dc->TabellaClienteInFattura.FieldByName("Tipologia")->SetAsString("FT");
        dc->TabellaClienteInFattura.Post();
    }
    // A stored invoice of the index of its year, with the current document left blank.
    void Archiviata(int numero, const char* modificatore = "") {
        Documento(numero, modificatore, "Rossi", kData);
        archivio->SalvaElencoCorrente(2018);
        TestataNuova();
    }
    void Aliquota(const char* codice, double iva, const char* natura = "") {
        TvekMemTable& t = dc->TabellaAliquoteIva;
        if (!t.Active()) t.Open();
        t.Append();
        t.FieldByName("CodiceIva")->SetAsString(codice);
        t.FieldByName("IVA")->SetAsFloat(iva);
        t.FieldByName("DicituraIva")->SetAsString(std::string("Aliquota ") + codice);
        t.FieldByName("Natura")->SetAsString(natura);
        t.Post();
    }
    TFormInserimentoArticoli* Articoli() {
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        if (!r.Active()) r.Open();
        return Tieni(InserimentoArticoli::Create(*contesto));
    }
    // Types one line on the item page.
    static void Linea(TFormInserimentoArticoli* p, const char* nome, const char* quantita,
                      const char* prezzo, const char* codiceIva) {
        p->EditS_Nome->setEditText(Q(nome));
        Digita(p->EditS_Quantita, quantita);
        Digita(p->EditS_Prezzo, prezzo);
        p->EditS_CodiceIva->setEditText(Q(codiceIva));
        p->EditS_CodiceIvaChange();
    }
    template <class T>
    T* Tieni(T* pagina) {
        pagine.emplace_back(pagina);
        pagina->MostraUnaVolta();
        return pagina;
    }
    TFormInserimentoCliente* Cliente() { return Tieni(InserimentoCliente::Create(*contesto)); }
    TFormInserimentoIVA* Iva() { return Tieni(InserimentoIVA::Create(*contesto)); }
    void Cliente(const char* nome, const char* piva = "") {
        TvekMemTable& c = dc->TabellaClienti;
        c.Append();
        c.FieldByName("Denominazione")->SetAsString(nome);
        c.FieldByName("PartitaIVA")->SetAsString(piva);
        c.FieldByName("Citta")->SetAsString("Padova");
        c.Post();
    }
    std::string Testata(const char* campo) {
        dc->TabellaClienteInFattura.First();
        return dc->TabellaClienteInFattura.FieldByName(campo)->AsString();
    }
    static void Digita(QLineEdit* e, const char* testo) {
        e->clear();
        QTest::keyClicks(e, Q(testo));
    }

    ScriptedUi ui;
    TStatoDocumento stato;
    std::unique_ptr<TContestoWizard> contesto;
    std::vector<QPointer<QWidget>> pagine;
};

}  // namespace wizard_test
