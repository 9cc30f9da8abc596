// Variants, definitions and the field-name helpers of the data-access layer.
#include <gtest/gtest.h>

#include "platform/db/DataSet.h"

// Text is read and written with a decimal comma and the day before the month, so "01/03/2024" is
// the first of March in both directions.
TEST(Variant, ConvertsBetweenKindsWithTheProgramsFormatSettings) {
    EXPECT_EQ(Variant("12,5").ToDouble(), 12.5);
    EXPECT_EQ(Variant(12.5).ToString(), "12,5");
    EXPECT_EQ(Variant(true).ToString(), "True");
    EXPECT_EQ(Variant("42").ToInt(), 42);
    EXPECT_EQ(Variant::FromDate(EncodeDate(2024, 3, 1)).ToString(), "01/03/2024");
    EXPECT_EQ(Variant("01/03/2024").ToDateTime(), EncodeDate(2024, 3, 1));
    EXPECT_EQ(Variant::Null().IsNull(), true);
    EXPECT_EQ(Variant().IsEmpty(), true);
    EXPECT_EQ(Variant::Array({1, "a"}).ArrayCount(), 2);
    try {
        Variant("abc").ToInt();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Integer)");
    }
    // Null does not turn into an empty text: the conversion throws and names both kinds.
    try {
        Variant::Null().ToString();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (String)");
    }
}

TEST(Definitions, FindIgnoresCaseAndDuplicatesAreRefused) {
    TFieldDefs defs;
    defs.Add("IVATotale", ftFloat);
    EXPECT_EQ(defs.IndexOf("IvaTotale"), 0);
    // Find answers an unknown name with null, whereas FieldDefByName further down throws.
    EXPECT_EQ(defs.Find("nothing"), nullptr);
    try {
        defs.Add("ivatotale", ftInteger);
        FAIL();
    } catch (const EDatabaseError& e) {
        // The comparison ignores case, but the message quotes the name as it was passed, not as
        // the first definition spelled it.
        EXPECT_EQ(e.Message(), "Duplicate field name 'ivatotale'");
    }
    try {
        defs.FieldDefByName("Manca");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'Manca' not found");
    }
    TIndexDefs idx;
    idx.Add("ArticoliKey", "Nome;Listino", ixPrimary | ixUnique);
    EXPECT_EQ(idx.Find("articolikey")->Fields, "Nome;Listino");
}

TEST(Definitions, FieldNamesSplitAtSemicolons) {
    // Blanks around a name are dropped and so are empty parts, which is why the two closing
    // semicolons add nothing.
    EXPECT_EQ(SplitFieldNames("A; B;C;;"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(SplitFieldNames(""), (std::vector<std::string>{}));
    EXPECT_EQ(FieldTypeName(ftAutoInc), std::string("AutoInc"));
    EXPECT_EQ(FieldKindName(fkInternalCalc), std::string("InternalCalc"));
}

TEST(Fields, EachTypeHasItsNativeWidth) {
    struct Case {
        TFieldType type;
        int size;
        int width;
    };
    // The size matters only for text and bytes: a string of 10 takes 11, plain bytes take exactly
    // their size, and ftVarBytes takes two more. The memo has no width of its own in the record
    // and gives 0.
    const Case cases[] = {{ftString, 10, 11}, {ftSmallint, 0, 2}, {ftInteger, 0, 4},
                          {ftBoolean, 0, 2},  {ftFloat, 0, 8},    {ftDate, 0, 4},
                          {ftTime, 0, 4},     {ftDateTime, 0, 8}, {ftBytes, 6, 6},
                          {ftVarBytes, 6, 8}, {ftMemo, 0, 0},     {ftBCD, 0, 34}};
    for (const auto& c : cases) {
        auto f = NewField(c.type, c.size);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->DataSize(), c.width) << FieldTypeName(c.type);
        EXPECT_EQ(f->DataType(), c.type);
    }
    // A type without a field class yields null instead of an error, hence the null check in the
    // loop before the field is used.
    EXPECT_EQ(NewField(ftCursor, 0), nullptr);
}
