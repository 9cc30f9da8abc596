/*
 * Checks both codes by recomputing the last character from the ones before it.
 * ControllaCodiceFiscale passes an 11-character text to ControllaPartitaIva and wraps the message
 * it gets back; a 16-character text goes through its own weighted sum. Length is tested first,
 * then the characters, then the check character, so the sums only see digits and letters that give
 * valid values and table indexes.
 */
#include "Support/CodiceFiscale.h"

#include "platform/base/Numbers.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Values of the characters in odd positions, by letter (a digit counts as the letter in the
// same place: 0 as A ... 9 as J).
constexpr int OddValues[26] = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                               20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};

}  // namespace

std::string ControllaPartitaIva(std::string_view text) {
    if (text.empty()) return "";
    if (text.size() != 11) return "La lunghezza della partita IVA non è corretta.";
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!IsDigit(text[i]))
            return "La partita IVA contiene un carattere non valido (posizione" +
                   IntToStr(static_cast<int>(i) + 1) + ".";
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int digit = text[i] - '0';
        if (i % 2 == 0) {
            sum += digit;
        } else {
            int twice = digit * 2;
            sum += twice > 9 ? twice - 9 : twice;
        }
    }
    // For 1234567890 the plain digits give 25 and the doubled ones 4 + 8 + 3 + 7 + 0 = 22; the sum
    // 47 leads to check digit 3. The outer % 10 turns 10 into 0 when the sum ends in 0.
    int check = (10 - sum % 10) % 10;
    if (text[10] - '0' != check)
        return "La partita IVA non sembra essere valida. Il codice di controllo non corrisponde";
    return "";
}

std::string ControllaCodiceFiscale(std::string_view text) {
    if (text.size() == 11) {
        std::string error = ControllaPartitaIva(text);
        if (error.empty()) return "";
        return "Provando ad utlizzare la Partita Iva come codice fiscale è stato rilevato il "
               "seguente errore: " +
               error + ".";
    }
    if (text.empty()) return "";
    if (text.size() != 16)
        return "La lunghezza del codice fiscale non è corretta. Il codice fiscale dovrebbe essere "
               "lungo 16 caratteri.";
    std::string code;
    for (char c : text) {
        // Lower case is accepted because the sum and the final comparison use this upper-case
        // copy.
        char u = Upper(c);
        if (!IsDigit(u) && !(u >= 'A' && u <= 'Z'))
            return "Il codice fiscale contiene dei caratteri non validi. I soli caratteri validi "
                   "sono le lettere e le cifre.";
        code += u;
    }
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        int place = IsDigit(code[i]) ? code[i] - '0' : code[i] - 'A';
        // Position i + 1 is odd for even i.
        sum += i % 2 == 0 ? OddValues[place] : place;
    }
    // Fifteen letters A give 8 * 1 + 7 * 0 = 8, so the last character must be I. A digit there
    // passes the character test but can never match.
    if (code[15] != static_cast<char>('A' + sum % 26))
        return "Il codice fiscale non sembra essere corretto.";
    return "";
}
