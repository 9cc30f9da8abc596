// The notice reader on mailbox content built to hurt: a DTD with entities, a root that is no
// notice, a nesting deeper than any PEC message has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fiscaltool/Strumento.h"

namespace {

// Builds a mail with a text part and the notice as an attachment. The attachment's file name has
// directory parts, and the notice is read all the same.
std::string Mail(const std::string& xml) {
    return "From: sdi01@pec.fatturapa.it\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\ntesto\r\n"
           "--b\r\nContent-Type: application/xml\r\n"
           "Content-Disposition: attachment; "
           "filename=\"../../etc/IT01234567890_00001_NS_001.xml\"\r\n\r\n" +
           xml + "\r\n--b--\r\n";
}

// The description contains a real line break, which the reader has to turn into a blank.
const char* Scarto =
    "<NotificaScarto><NomeFile>IT01234567890_00001.xml.p7m</NomeFile><ListaErrori><Errore>"
    "<Codice>00200</Codice><Descrizione>Riga\nsu due</Descrizione></Errore></ListaErrori>"
    "</NotificaScarto>";

}  // namespace

struct CasoNotifica {
    const char* nome;
    std::string xml;
    bool notifica;
};

class NotificheTest : public testing::TestWithParam<CasoNotifica> {};

TEST_P(NotificheTest, OnlyAPlainNoticeIsRead) {
    fiscaltool::BloccoEsito b;
    std::vector<std::string> mittenti;
    EXPECT_EQ(fiscaltool::LeggiNotifica(Mail(GetParam().xml), b, mittenti), GetParam().notifica);
    // The sender is collected even when the notice is refused.
    EXPECT_EQ(mittenti, std::vector<std::string>{"sdi01@pec.fatturapa.it"});
    if (GetParam().notifica) {
        EXPECT_EQ(b.riferimento, "IT01234567890_00001.xml.p7m");
        // Stops here if the list is empty, since the next check reads its first element.
        ASSERT_EQ(b.errori.size(), 1u);
        // One line of the result file, whatever the notice held.
        EXPECT_EQ(b.errori[0].descrizione, "Riga su due");
    }
}

// Both cases with a DTD have the right root and a NomeFile, yet are refused; in the first, &b;
// would grow to 10 x 10 = 100 letters. AltraRadice is well formed but has another root, and NonXml
// is never closed.
INSTANTIATE_TEST_SUITE_P(
    Casi, NotificheTest,
    testing::Values(
        CasoNotifica{"Scarto", Scarto, true},
        CasoNotifica{"EntitaInterne",
                     "<!DOCTYPE NotificaScarto [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                     "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><NotificaScarto><NomeFile>&b;"
                     "</NomeFile></NotificaScarto>",
                     false},
        CasoNotifica{"EntitaEsterna",
                     "<!DOCTYPE NotificaScarto [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                     "<NotificaScarto><NomeFile>&x;</NomeFile></NotificaScarto>",
                     false},
        CasoNotifica{"AltraRadice",
                     "<FatturaElettronica><NomeFile>x</NomeFile></FatturaElettronica>", false},
        CasoNotifica{"NonXml", "<NotificaScarto><NomeFile>", false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(NotificheProfonde, ANestingBeyondTheBoundIsNotWalked) {
    std::string mail = Mail(Scarto);
    // Each pass wraps the mail in one more forwarded message, so the notice ends up 20 levels
    // down. The same notice unwrapped is accepted above, so only the depth makes the difference.
    for (int i = 0; i < 20; ++i) mail = "Content-Type: message/rfc822\r\n\r\n" + mail;
    fiscaltool::BloccoEsito b;
    std::vector<std::string> mittenti;
    EXPECT_FALSE(fiscaltool::LeggiNotifica(mail, b, mittenti));
}

// An address in angle brackets wins over one in the quoted display name. Without brackets the
// trimmed value itself is taken, and a text without an @ gives an empty result. Letters come back
// in lower case.
TEST(Indirizzi, TheAddressInsideAHeaderValue) {
    EXPECT_EQ(fiscaltool::Indirizzo("\"Per conto di: sdi01@pec.fatturapa.it\" <Posta@Gestore.IT>"),
              "posta@gestore.it");
    EXPECT_EQ(fiscaltool::Indirizzo(" SDI01@pec.fatturapa.it "), "sdi01@pec.fatturapa.it");
    EXPECT_EQ(fiscaltool::Indirizzo("nessuno"), "");
}
