// Bracketed expressions in text objects, read through a prepared one-band report.
#include <gtest/gtest.h>

#include "platform/base/DateTime.h"
#include "platform/report/Expression.h"
#include "platform/report/Report.h"
#include "tests/platform/report/ReportTestKit.h"

namespace {

// Checks what bracketed expressions in a memo print and which malformed ones are refused. The
// fixture registers a one-row dataset, two template variables and a callback that logs the names
// it is asked for. Table cases go through Print, which puts the text on a title band, prepares the
// report and reads the result back, so lookup, evaluation and formatting are tested together. A
// separate suite calls the parser directly, and the last test sees a parse failure come out of
// PrepareReport.
struct ExpressionCase {
    const char* name;
    const char* text;
    const char* expected;
};

class ExpressionFixture : public ::testing::Test {
protected:
    ExpressionFixture()
        : ditta_({"Denominazione", "Importo", "Data", "Numero", "Pagato", "Vuoto"}) {
        ditta_.AddRow({TfrValue::Text("Rossi & C. S.r.l."), TfrValue::Float(1234.5),
                       TfrValue::Date(EncodeDate(2024, 2, 1)), TfrValue::Integer(7),
                       TfrValue::Boolean(true), TfrValue()});
        // The report is given the cursor's address, so the cursor must outlive it; ditta_ is
        // declared before report_ and is therefore destroyed after it.
        report_.RegisterDataset("ReportDitta", &ditta_);
        report_.Template().variables.push_back({"Aliquota", "22"});
        // A variable's text can itself hold an expression: [Doppio] works out 1234.5 * 2 when used
        // and prints 2469.
        report_.Template().variables.push_back({"Doppio", "[ReportDitta.\"Importo\"] * 2"});
        report_.OnGetValue = [this](const std::string& name, TfrValue& value) {
            // Names are logged whether or not they are answered. One that gets no answer leaves
            // value as it came, which prints as empty text.
            asked_.push_back(name);
            if (name == "ContestoStampa.Valuta") value = TfrValue::Text("€");
        };
    }

    // The printed text of one object whose text is `text`, on a title band.
    std::string Print(const std::string& text, TfrDisplayFormat format = {}) {
        // Each call appends another page to the same template, so a test should call Print once; a
        // second call would prepare the earlier M again.
        TfrPage& page = report_.Template().AddPage();
        TfrMemoView& memo =
            AddMemo(AddBand(page, TfrBandType::ReportTitle, "Titolo", 30), "M", text);
        memo.width = 600;
        memo.format = format;
        report_.PrepareReport();
        std::vector<std::string> texts = ObjectTexts(report_.Prepared(), "M");
        // The marker tells an object that was not printed from one printed with empty text, which
        // returns "".
        return texts.empty() ? "<nothing>" : texts.front();
    }

    TfrMemoryCursor ditta_;
    TfrReport report_;
    std::vector<std::string> asked_;
};

class ExpressionValues : public ExpressionFixture,
                         public ::testing::WithParamInterface<ExpressionCase> {};

TEST_P(ExpressionValues, PrintsExpectedText) {
    EXPECT_EQ(Print(GetParam().text), GetParam().expected);
}

// Angle brackets around an expression make an empty result visible as <>. Division by zero and a
// null field both print as empty instead of raising. The unary minus binds to the field: -7 + 10
// gives 3, not -17. COPY counts from 1, so three characters from position 2 of abcdef are bcd.
// Literals take a decimal point, while plain floats print with a comma.
const ExpressionCase kCases[] = {
    {"QuotedField", "[ReportDitta.\"Denominazione\"]", "Rossi & C. S.r.l."},
    {"FieldWithoutQuotes", "N. [ReportDitta.Numero]", "N. 7"},
    {"FieldNameIgnoresCase", "[reportditta.\"NUMERO\"]", "7"},
    {"FloatFieldPlain", "[ReportDitta.\"Importo\"]", "1234,5"},
    {"DateFieldPlain", "[ReportDitta.\"Data\"]", "01/02/2024"},
    {"NullFieldIsEmpty", "<[ReportDitta.\"Vuoto\"]>", "<>"},
    {"Precedence", "[1 + 2 * 3]", "7"},
    {"Parentheses", "[(1 + 2) * 3]", "9"},
    {"DecimalLiteral", "[1.5 + 1]", "2,5"},
    {"DivisionGivesFloat", "[7 / 2]", "3,5"},
    {"IntegerDivisionAndModulo", "[7 div 2] [7 mod 2]", "3 1"},
    {"DivisionByZeroPrintsNothing", "<[1 / 0]>", "<>"},
    {"UnaryMinus", "[-ReportDitta.\"Numero\" + 10]", "3"},
    {"FieldArithmetic", "[ReportDitta.\"Importo\" * 2]", "2469"},
    {"TextConcatenation", "['N. ' + STR(ReportDitta.\"Numero\")]", "N. 7"},
    {"DoubledQuoteInText", "['l''ora']", "l'ora"},
    {"IfWithComparison", "[IF(ReportDitta.\"Importo\" > 1000, 'alto', 'basso')]", "alto"},
    {"IfOnBooleanField", "[IF(ReportDitta.\"Pagato\", 'Pagato', 'Da pagare')]", "Pagato"},
    {"LogicOperators", "[IF(NOT (1 = 2) AND (1 < 2 OR 0), 'si', 'no')]", "si"},
    {"TextComparison", "[IF('abc' < 'abd', 'prima', 'dopo')]", "prima"},
    {"NotEqual", "[IF(ReportDitta.\"Numero\" <> 7, 'diverso', 'uguale')]", "uguale"},
    {"FormatFloatMask", "[FORMATFLOAT(',0.00', ReportDitta.\"Importo\")]", "1.234,50"},
    {"FormatFloatOptionalDecimals", "[FORMATFLOAT(',0.###', 2.5)]", "2,5"},
    {"FormatDate", "[FORMATDATETIME('dd mmmm yyyy', ReportDitta.\"Data\")]", "01 febbraio 2024"},
    {"UpperCaseAccented", "[UPPERCASE('più')]", "PIÙ"},
    {"TrimLengthCopy", "[TRIM('  a  ')][LENGTH('abcd')][COPY('abcdef', 2, 3)]", "a4bcd"},
    {"TemplateVariable", "[Aliquota]%", "22%"},
    {"VariableOverField", "[Doppio]", "2469"},
    {"CallbackAnswers", "Valuta: [ContestoStampa.Valuta]", "Valuta: €"},
    {"UnansweredNameIsEmpty", "<[ContestoStampa.Anno]>", "<>"},
    {"UnclosedBracketStaysText", "Nota [senza chiusura", "Nota [senza chiusura"},
    {"TwoExpressionsOnALine", "[1]-[2]", "1-2"},
    {"PageNumber", "Pagina [PAGE#] di [TOTALPAGES]", "Pagina 1 di 1"},
};

INSTANTIATE_TEST_SUITE_P(Report, ExpressionValues, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExpressionFixture, CallbackGetsWholeDottedName) {
    EXPECT_EQ(Print("[ContestoStampa.Cliente.Nome]"), "");
    // A single entry shows that the name is asked for once and whole, not part by part.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], "ContestoStampa.Cliente.Nome");
}

TEST_F(ExpressionFixture, FieldOfAbsentDatasetGoesToCallback) {
    EXPECT_EQ(Print("<[ReportClienti.\"Denominazione\"]>"), "<>");
    ASSERT_EQ(asked_.size(), 1u);
    // The quotes around the field are gone by the time the callback sees the name.
    EXPECT_EQ(asked_[0], "ReportClienti.Denominazione");
}

struct FormatCase {
    const char* name;
    int code;
    const char* userFormat;
    const char* text;
    const char* expected;
};

class DisplayFormats : public ExpressionFixture,
                       public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DisplayFormats, FormatValues) {
    EXPECT_EQ(Print(GetParam().text, {GetParam().code, GetParam().userFormat}),
              GetParam().expected);
}

// With ",0." the value 1234.5 prints as 1.235, so a half rounds up; rounding to even would give
// 1.234. In "No;Sì" the text for true is the second one. A numeric format leaves literal text,
// text fields and nulls unchanged.
const FormatCase kFormats[] = {
    {"TaggedNumberUserFormat", frFormatNumberUser, ",0.00", "[ReportDitta.\"Importo\"]",
     "1.234,50"},
    {"TaggedNumberNoDecimals", frFormatNumberUser, ",0.", "[ReportDitta.\"Importo\"]", "1.235"},
    {"TaggedQuantityOptionalDecimals", frFormatNumberUser, ",0.###", "[2.5]", "2,5"},
    {"FixedTwoDecimals", 0x0101022C, "", "[ReportDitta.\"Numero\"]", "7,00"},
    {"ThousandsTwoDecimals", 0x0102022C, "", "[ReportDitta.\"Importo\"]", "1.234,50"},
    {"PointSeparator", 0x0101022E, "", "[1.5]", "1.50"},
    {"TextIsLeftAlone", frFormatNumberUser, ",0.00", "[ReportDitta.\"Denominazione\"]",
     "Rossi & C. S.r.l."},
    {"LiteralTextIsNotFormatted", frFormatNumberUser, ",0.00", "Totale 5", "Totale 5"},
    {"DateUserFormat", 0x02040000, "yyyy-mm-dd", "[ReportDitta.\"Data\"]", "2024-02-01"},
    {"BooleanTexts", 0x04000000, "No;Sì", "[ReportDitta.\"Pagato\"]", "Sì"},
    {"NullStaysEmpty", frFormatNumberUser, ",0.00", "<[ReportDitta.\"Vuoto\"]>", "<>"},
};

INSTANTIATE_TEST_SUITE_P(Report, DisplayFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

class BadExpressions : public ::testing::TestWithParam<const char*> {};

TEST_P(BadExpressions, RaiseExpressionError) {
    EXPECT_THROW(TfrExpression::Parse(GetParam()), EReportExpressionError);
}

// No name generator here: these strings hold characters that googletest does not allow in test
// names, so the cases are numbered.
INSTANTIATE_TEST_SUITE_P(Report, BadExpressions,
                         ::testing::Values("1 +", "FOO(1)", "IF(1, 2)", "SUM(1, 'x')",
                                           "ReportDitta.", "(1 + 2", "1 2", ""));

TEST_F(ExpressionFixture, BadExpressionStopsPrepareWithItsText) {
    TfrPage& page = report_.Template().AddPage();
    AddMemo(AddBand(page, TfrBandType::ReportTitle, "Titolo", 30), "M", "[1 +]");
    try {
        report_.PrepareReport();
        // Reached only when PrepareReport returns normally. An exception of another type is not
        // caught below and fails the test as well.
        FAIL() << "no error";
    } catch (const EReportExpressionError& e) {
        EXPECT_NE(e.Message().find("1 +"), std::string::npos) << e.Message();
    }
}

}  // namespace
