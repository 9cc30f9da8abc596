// A small archive for the list windows: four invoices of 2018 (one paid, one electronic, one of
// a customer named like the "all customers" entry), one invoice of 2019 and one estimate of
// 2017, each with its document file and its index row, and the customers' registry.
#pragma once

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "datastore/engine/MemTable.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

struct RigaDoc {
    int numero;
    const char* cliente;
    TDateTime data;
    double importo;
    bool pagato = false;
    bool elettronica = false;
    std::vector<Linea> linee = {{"A1"}};
};

class ElenchiTest : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        SetAppDir(ZV_APP_DIR);
        Anno(2018, "FATTURA",
             {{1, "Alfa", EncodeDate(2018, 1, 1), 100, true},
              {2, "alfa", EncodeDate(2018, 3, 10), 250},
              {3, "Beta", EncodeDate(2018, 6, 1), 40, false, true},
              {4, "Tutti i clienti", EncodeDate(2018, 12, 31), 75}});
        Anno(2019, "FATTURA", {{1, "Gamma", EncodeDate(2019, 1, 2), 10}});
        Anno(2017, "PREVENTIVO", {{1, "Delta", EncodeDate(2017, 5, 5), 20}}, "PV");
        TvekMemTable& c = dc->TabellaClienti;
        if (!c.Active()) c.Open();
        for (const char* nome : {"Alfa", "alfa", "Beta", "Tutti i clienti"}) {
            c.Append();
            c.FieldByName("Denominazione")->SetAsString(nome);
            c.Post();
        }
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        // The document the main window shows, which the lists must leave alone.
        Componi(9, "", "Mostrato", EncodeDate(2018, 2, 2), {{"Z9", 2}});
    }

    // One year of an archive: files, index rows with their amounts and states, the index file.
    void Anno(int anno, const char* tipo, std::vector<RigaDoc> righe, const char* codice = "FT") {
        archivio->ImpostaTipologiaAnno(tipo, anno);
        for (const RigaDoc& r : righe) {
            Documento(r.numero, "", r.cliente, r.data, r.linee, codice);
            TvekMemTable& e = dc->TabellaFatture;
            e.Edit();
            e.FieldByName("ImportoTotale")->SetAsFloat(r.importo);
            e.FieldByName("ImportoComplessivo")->SetAsFloat(r.importo);
            e.FieldByName("ImportoPagare")->SetAsFloat(r.importo);
            e.FieldByName("Pagato")->SetAsBoolean(r.pagato);
            if (r.pagato) e.FieldByName("DataPagamento")->SetAsDateTime(r.data + 10);
            e.FieldByName("Elettronica")->SetAsBoolean(r.elettronica);
            e.Post();
        }
        archivio->SalvaElencoCorrente(anno);
    }

    // The shown document's two tables, field by field.
    std::string Mostrato() {
        std::string testo;
        for (TvekMemTable* t : {&dc->TabellaClienteInFattura, &dc->TabellaArticoliInFattura}) {
            for (t->First(); !t->Eof(); t->Next()) {
                for (int i = 0; i < t->FieldCount(); ++i) testo += t->Fields()[i]->AsString() + "|";
                testo += "\n";
            }
        }
        return testo;
    }

    static std::vector<std::string> Valori(TDataSet& t, const char* campo) {
        return Colonna(t, campo);
    }

    // Clicks the title of the column whose field is `campo`.
    static void ClickTitolo(QTableView& grid, const std::string& campo) {
        QHeaderView* h = grid.horizontalHeader();
        for (int c = 0; c < h->count(); ++c) {
            if (grid.model()->headerData(c, Qt::Horizontal, Qt::UserRole + 2).toString() !=
                QString::fromLatin1(campo.c_str()))
                continue;
            QTest::mouseClick(
                h->viewport(), Qt::LeftButton, {},
                QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
            return;
        }
        ADD_FAILURE() << "no column " << campo;
    }
};
