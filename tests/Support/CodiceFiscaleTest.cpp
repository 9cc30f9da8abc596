/*
 * Checks the validators for Italian VAT numbers and tax codes by comparing the whole message,
 * where an empty message means accepted. The constants and small builders above the tables give
 * the expected texts, and each table row becomes a test of its own. The two validators are linked:
 * a text of 11 characters given to the tax code check is judged as a VAT number, and its error
 * comes back inside the text built by AsPiva.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/CodiceFiscale.h"

namespace {

const std::string LengthPiva = "La lunghezza della partita IVA non è corretta.";
const std::string CheckPiva =
    "La partita IVA non sembra essere valida. Il codice di controllo non corrisponde";
// Positions count from one: a blank at the very start is reported as 1 and a bad last character as
// 11.
std::string CharPiva(int position) {
    return "La partita IVA contiene un carattere non valido (posizione" + std::to_string(position) +
           ".";
}

const std::string LengthCf =
    "La lunghezza del codice fiscale non è corretta. Il codice fiscale dovrebbe essere lungo 16 "
    "caratteri.";
const std::string CharsCf =
    "Il codice fiscale contiene dei caratteri non validi. I soli caratteri validi sono le lettere "
    "e le cifre.";
const std::string CheckCf = "Il codice fiscale non sembra essere corretto.";
// The VAT message is embedded unchanged, so a change to one of those constants changes the
// expected text here too.
std::string AsPiva(const std::string& error) {
    return "Provando ad utlizzare la Partita Iva come codice fiscale è stato rilevato il seguente "
           "errore: " +
           error + ".";
}

// The name becomes part of the test's name, so it must be unique in its table and made of letters,
// digits or underscores.
struct TaxCase {
    const char* name;
    std::string text;
    std::string message;
};

}  // namespace

class PartitaIva : public testing::TestWithParam<TaxCase> {};

// The accented case is 11 characters long and reports position 5, so the letter must be a single
// byte. In a multi-byte encoding the text would be longer and the length message would appear
// instead.
TEST_P(PartitaIva, GivesTheExactMessage) {
    EXPECT_EQ(ControllaPartitaIva(GetParam().text), GetParam().message);
}

// The last digit is a Luhn check digit. For 0123456789 the odd positions add up to 20. The even
// ones, doubled and less 9 when above 9, give 2+6+1+5+9 = 23. The sum 43 needs 7 to reach the next
// ten, so 01234567897 is accepted and a final 0 is refused.
INSTANTIATE_TEST_SUITE_P(Cases, PartitaIva,
                         testing::Values(TaxCase{"Valid", "01234567897", ""},
                                         TaxCase{"ValidOther", "12345678903", ""},
                                         TaxCase{"ValidDoubledDigitsOverNine", "80200590158", ""},
                                         TaxCase{"AllZeros", "00000000000", ""},
                                         TaxCase{"Empty", "", ""},
                                         TaxCase{"WrongCheckDigit", "01234567890", CheckPiva},
                                         TaxCase{"LetterAtTheEnd", "0123456789A", CharPiva(11)},
                                         TaxCase{"BlankFirst", " 1234567890", CharPiva(1)},
                                         TaxCase{"AccentedLetter", "0123è567897", CharPiva(5)},
                                         TaxCase{"TooShort", "123", LengthPiva},
                                         TaxCase{"TooLong", "012345678970", LengthPiva}),
                         [](const auto& info) { return info.param.name; });

class CodiceFiscale : public testing::TestWithParam<TaxCase> {};

// Case is ignored, and the check letter is worked out on the text as written. When 562 is replaced
// by RSN, the code that ended in S must end in O, and keeping the S is an error.
TEST_P(CodiceFiscale, GivesTheExactMessage) {
    EXPECT_EQ(ControllaCodiceFiscale(GetParam().text), GetParam().message);
}

// Codes made by the published rule, among them codes whose digits were replaced by letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodiceFiscale,
    testing::Values(TaxCase{"Valid", "RSSMRA85T10A562S", ""},
                    TaxCase{"ValidWoman", "BNCGNN72D45H501Q", ""},
                    TaxCase{"ValidOther", "VRDLGU90E01F205D", ""},
                    TaxCase{"ValidLowerCase", "rssmra85t10a562s", ""},
                    TaxCase{"ValidMixedCase", "VrdLgu90e01F205d", ""},
                    TaxCase{"OmocodiaLastDigit", "BNCGNN72D45H50MI", ""},
                    TaxCase{"OmocodiaThreeDigits", "RSSMRA85T10ARSNO", ""},
                    TaxCase{"OmocodiaEveryDigit", "RSSMRAURTMLARSNL", ""},
                    TaxCase{"WrongCheckLetter", "RSSMRA85T10A562T", CheckCf},
                    TaxCase{"OmocodiaWithTheUnchangedCheckLetter", "RSSMRA85T10ARSNS", CheckCf},
                    TaxCase{"WrongCheckLetterLowerCase", "rssmra85t10a562t", CheckCf},
                    TaxCase{"Empty", "", ""}, TaxCase{"TooShort", "RSSMRA85T10A562", LengthCf},
                    TaxCase{"TooLong", "RSSMRA85T10A562SX", LengthCf},
                    TaxCase{"Blank", "RSSMRA85 10A562S", CharsCf},
                    TaxCase{"AccentedLetter", "RSSMRà85T10A562S", CharsCf},
                    TaxCase{"VatNumberValid", "01234567897", ""},
                    TaxCase{"VatNumberWrongCheckDigit", "01234567890", AsPiva(CheckPiva)},
                    TaxCase{"VatNumberWithALetter", "0123456789A", AsPiva(CharPiva(11))}),
    [](const auto& info) { return info.param.name; });
