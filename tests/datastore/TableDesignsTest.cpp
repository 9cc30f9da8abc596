/*
 * Checks the table designs of two data modules and the tables built from them. CreateDesignedTable
 * turns a design, found by its table name, into a table object, and the tests compare its fields,
 * definitions and indexes with the design or with values written out here. Parameterised cases pin
 * chosen tables and fields, while loops over DesignDC and DesignDcVantix check rules across both
 * modules, such as unique names and links that point to something existing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"

namespace {

std::vector<std::string> FieldNamesOf(const TvekMemTable& t) {
    std::vector<std::string> names;
    for (int i = 0; i < t.Fields().Count(); ++i) names.push_back(t.Fields()[i]->FieldName());
    return names;
}

}  // namespace

// A field added or dropped changes the count, and one moved to or from either end changes the
// first or last name.
struct TableCountCase {
    const char* table;
    int fields;
    const char* first;
    const char* last;
};

class TableFieldCounts : public testing::TestWithParam<TableCountCase> {};

TEST_P(TableFieldCounts, BuiltTableHasTheDesignedFieldsInOrder) {
    const auto& c = GetParam();
    auto t = CreateDesignedTable(c.table);
    // Stops the test on a wrong count, since c.fields - 1 is used as an index below.
    ASSERT_EQ(t->Fields().Count(), c.fields);
    EXPECT_EQ(t->Fields()[0]->FieldName(), c.first);
    EXPECT_EQ(t->Fields()[c.fields - 1]->FieldName(), c.last);
}

// The table name alone becomes the test name, so a table can be listed once here; a second case
// would repeat the name.
INSTANTIATE_TEST_SUITE_P(
    Designs, TableFieldCounts,
    testing::Values(TableCountCase{"TabellaClienteInFattura", 78, "Denominazione", "Elettronica"},
                    TableCountCase{"TabellaArticoliInFattura", 22, "Nome", "FlagTipoSpesa"},
                    TableCountCase{"TabellaClienti", 25, "Denominazione", "Modalita"},
                    TableCountCase{"TabellaDitta", 40, "DenominazioneBreve", "Ordine"},
                    TableCountCase{"TabellaFatture", 35, "Fattura", "Elettronica"},
                    TableCountCase{"TabellaArticoli", 20, "Nome", "Id"},
                    TableCountCase{"TabellaVecchioClienteInFattura", 57, "Denominazione",
                                   "CaricoAgente"},
                    TableCountCase{"TabellaAgenti", 18, "IdAgente", "TipologiaProvvigione"},
                    TableCountCase{"TabellaFattureTS", 31, "Tipologia", "DocumentoRimborso"},
                    TableCountCase{"TabellaFeCount", 3, "DenominazioneBreve", "ProgressivoFile"}),
    [](const auto& info) { return std::string(info.param.table); });

TEST(TableDesigns, ModulesHoldTheirTablesOnceEach) {
    EXPECT_EQ(DesignDC().Tables.size(), 40u);
    EXPECT_EQ(DesignDcVantix().Tables.size(), 22u);
    // One set serves both modules, so a name used in one may not return in the other. Looking up a
    // design by name alone depends on this.
    std::set<std::string> names;
    for (const TModuleDesign* m : {&DesignDC(), &DesignDcVantix()})
        for (const TTableDesign& t : m->Tables) EXPECT_TRUE(names.insert(t.Name).second) << t.Name;
}

TEST(TableDesigns, EveryTableOpensAndItsDefinitionsLeaveOutOnlyCalculatedFields) {
    for (const TModuleDesign* m : {&DesignDC(), &DesignDcVantix()}) {
        for (const TTableDesign& d : m->Tables) {
            SCOPED_TRACE(d.Name);
            auto t = CreateDesignedTable(d.Name);
            // A table created closed is opened first, so that it is compared in the same state as
            // the others.
            if (d.CreatedClosed) t->Open();
            // With true the design lists calculated fields too, with false it leaves them out: the
            // table object has such fields, but its definitions do not.
            EXPECT_EQ(FieldNamesOf(*t), DesignFieldNames(d, true));
            std::vector<std::string> defs;
            for (int i = 0; i < t->FieldDefs().Count(); ++i) defs.push_back(t->FieldDefs()[i].Name);
            EXPECT_EQ(defs, DesignFieldNames(d, false));
            EXPECT_EQ(t->IndexDefs().Count(), static_cast<int>(d.Indexes.size()));
        }
    }
}

TEST(TableDesigns, OnlyTheDocumentHeaderIsCreatedClosed) {
    for (const TModuleDesign* m : {&DesignDC(), &DesignDcVantix()})
        for (const TTableDesign& d : m->Tables)
            EXPECT_EQ(d.CreatedClosed, std::string(d.Name) == "TabellaClienteInFattura") << d.Name;
}

// In the cases below, size is the length of a string field and 0 for other types. The display
// width is separate from it: 256 against 128 for DenominazioneCliente, 4 against 9 for the agents'
// Provincia.
struct FieldCase {
    const char* table;
    const char* field;
    TFieldType type;
    int size;
    int width;
    const char* label;
    TFieldKind kind;
    bool required;
};

class DesignedFields : public testing::TestWithParam<FieldCase> {};

TEST_P(DesignedFields, FieldTakesTheDesignedProperties) {
    const auto& c = GetParam();
    auto t = CreateDesignedTable(c.table);
    TField* f = t->FieldByName(c.field);
    EXPECT_EQ(f->DataType(), c.type);
    EXPECT_EQ(f->Size(), c.size);
    EXPECT_EQ(f->DisplayWidth(), c.width);
    EXPECT_EQ(f->DisplayLabel(), c.label);
    EXPECT_EQ(f->FieldKind(), c.kind);
    EXPECT_EQ(f->Required, c.required);
}

INSTANTIATE_TEST_SUITE_P(
    Designs, DesignedFields,
    testing::Values(
        FieldCase{"TabellaClienteInFattura", "CodiceDestinatario", ftString, 7, 7,
                  "CodiceDestinatario", fkData, false},
        FieldCase{"TabellaClienteInFattura", "ImportoComplessivoConRitenuta", ftFloat, 0, 10,
                  "ImportoComplessivoConRitenuta", fkInternalCalc, false},
        FieldCase{"TabellaClienteInFattura", "OraRitiro", ftTime, 0, 10, "OraRitiro", fkData,
                  false},
        FieldCase{"TabellaArticoliInFattura", "Quantita", ftFloat, 0, 10, "QUANTc", fkData, false},
        FieldCase{"TabellaClienti", "Provincia", ftString, 4, 4, "Provincia", fkData, true},
        FieldCase{"TabellaClientiFiltrati", "Selezione", ftBoolean, 0, 5, " ", fkData, false},
        FieldCase{"TabellaScontiCliente", "DenominazioneCliente", ftString, 256, 128,
                  "DenominazioneCliente", fkData, false},
        FieldCase{"TabellaAgenti", "IdAgente", ftAutoInc, 0, 11, "IdAgente", fkData, false},
        FieldCase{"TabellaAgenti", "Destinazione", ftString, 1024, 1229, "Destinazione", fkData,
                  false},
        FieldCase{"TabellaAgenti", "Provincia", ftString, 4, 9, "Provincia", fkData, true},
        FieldCase{"TabellaRibaDebitore", "CapDebitore", ftString, 5, 5, "CapDebitore", fkData,
                  false},
        FieldCase{"TabellaRibaCreditore", "DataAutorizzazione", ftDateTime, 0, 18,
                  "DataAutorizzazione", fkData, false},
        FieldCase{"TabellaFatture", "Data", ftDate, 0, 10, "Data", fkData, false},
        FieldCase{"TabellaFatture", "Fattura", ftInteger, 0, 11, "Fattura", fkData, false}),
    [](const auto& info) {
        // Both parts are needed for a unique test name: TabellaAgenti occurs in three cases, and
        // Provincia in two tables.
        return std::string(TableShortName(info.param.table)) + "_" + info.param.field;
    });

TEST(TableDesigns, DisplayFormatsReachTheFloatFields) {
    auto t = CreateDesignedTable("TabellaMastrino");
    // DisplayFormat is reached through TNumericField, so all three must be numeric fields: the
    // cast result is used directly.
    for (const char* name : {"Dare", "Avere", "Totale"})
        EXPECT_EQ(dynamic_cast<TNumericField*>(t->FieldByName(name))->DisplayFormat, "0.00");
}

TEST(TableDesigns, IndexDefinitionsCarryTheirOptions) {
    auto t = CreateDesignedTable("TabellaArticoli");
    ASSERT_EQ(t->IndexDefs().Count(), 2);
    EXPECT_EQ(t->IndexDefs()[0].Name, "ArticoliKey");
    EXPECT_EQ(t->IndexDefs()[0].Fields, "Nome;Listino");
    // Combining the two flags gives an integer, hence the cast. ArticoliKey is unique on both
    // fields together, so a Nome may recur under another Listino.
    EXPECT_EQ(t->IndexDefs()[0].Options, static_cast<TIndexOptions>(ixPrimary | ixUnique));
    EXPECT_EQ(t->IndexDefs()[1].Name, "ListinoKey");
    EXPECT_EQ(t->IndexDefs()[1].Options, 0u);
    const TTableDesign* d = FindTableDesign("TabellaArticoli");
    EXPECT_EQ(std::string(d->Master.Source), "SrcListini");
    EXPECT_EQ(std::string(d->Master.Fields), "Listino");
}

TEST(TableDesigns, AgentDetailsChooseTheirIndexByFields) {
    for (const char* name : {"TabellaCondizioniAgente", "TabellaArticoliAgente"}) {
        auto t = CreateDesignedTable(name);
        // The index is given as a field list rather than by name. Its field, IdAgente, ties a row
        // to its agent.
        EXPECT_EQ(t->IndexFieldNames(), "IdAgente") << name;
        EXPECT_EQ(std::string(FindTableDesign(name)->Master.Source), "SrcAgenti");
    }
}

TEST(TableDesigns, ReportDataSetsAndSourcesNameExistingTables) {
    for (const TModuleDesign* m : {&DesignDC(), &DesignDcVantix()}) {
        // Sources and report data sets share this set, so the two kinds may not use the same name
        // within a module. It starts empty for the next module.
        std::set<std::string> names;
        for (const TSourceDesign& s : m->Sources) {
            EXPECT_NE(FindTableDesign(s.Table), nullptr) << s.Name;
            EXPECT_TRUE(names.insert(s.Name).second) << s.Name;
        }
        for (const TReportDataSetDesign& r : m->ReportDataSets) {
            EXPECT_NE(FindTableDesign(r.Table), nullptr) << r.Name;
            EXPECT_TRUE(names.insert(r.Name).second) << r.Name;
            // Source is optional. When given, a single source entry must carry that name and also
            // show the data set's table; the right name over another table is not enough.
            if (r.Source) {
                bool found = false;
                for (const TSourceDesign& s : m->Sources)
                    found = found || (s.Name == r.Source && std::string(s.Table) == r.Table);
                EXPECT_TRUE(found) << r.Name;
            }
        }
    }
    // Every master link names a source of its module.
    for (const TModuleDesign* m : {&DesignDC(), &DesignDcVantix()})
        for (const TTableDesign& t : m->Tables) {
            if (!t.Master.Source) continue;
            bool found = false;
            for (const TSourceDesign& s : m->Sources) found = found || s.Name == t.Master.Source;
            EXPECT_TRUE(found) << t.Name;
        }
}

TEST(TableDesigns, UnknownTableIsRefused) {
    // The two entry points differ on an unknown name: the lookup returns null, which its caller
    // must test for, while creation throws.
    EXPECT_EQ(FindTableDesign("TabellaNessuna"), nullptr);
    EXPECT_THROW(CreateDesignedTable("TabellaNessuna"), Exception);
}
