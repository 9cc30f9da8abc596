// The mail record's message file, byte for byte.
#include <gtest/gtest.h>

#include "mail/StrutturaMail.h"
#include "platform/base/Exception.h"
#include "tests/libs/vmime/ServerSmtp.h"
#include "tests/testkit/TempDir.h"

namespace {

// Only the sender, the recipients and the subject are set; copies, attachments and body stay as a
// new record has them. The subject's accented letters must reach the file as single bytes, \xF2
// and \xE0.
TStrutturaMail Record() {
    TStrutturaMail m;
    m.Mittente = "ditta@prova.it";
    m.Destinatario = "a@b.it; c@d.it";
    m.Oggetto = "Fattura n. 3 però già pagata";
    return m;
}

struct CasoFile {
    const char* nome;
    int testo;  // -1 no list, else that many body lines
    const char* atteso;
};
void PrintTo(const CasoFile& caso, std::ostream* os) {
    *os << caso.nome;
}

class MessaggioTest : public ::testing::TestWithParam<CasoFile> {};

TEST_P(MessaggioTest, TheFileHasSixHeaderLinesAnEmptyLineAndTheBody) {
    TempDir dir;
    TStrutturaMail m = Record();
    // A negative count leaves Testo null, while 0 gives a list with no lines. Both must produce
    // the same file, which ends with the empty line after the headers.
    if (GetParam().testo >= 0) {
        m.Testo = std::make_unique<TStringList>();
        // Only the first line has text. With a count of 2 the second is empty, so the expected
        // file ends with the city line and then a bare line break.
        for (int i = 0; i < GetParam().testo; ++i) m.Testo->Add(i == 0 ? "Città di Forlì" : "");
    }
    ASSERT_TRUE(m.ScriviIntestazione(dir.File("Mail.eml")));
    EXPECT_EQ(LeggiTutto(dir.File("Mail.eml")), GetParam().atteso);
}

// An empty Cc or Bcc keeps its header line, with the space after the colon.
const char kIntestazione[] =
    "From: ditta@prova.it\r\nReply-To: ditta@prova.it\r\nTo: a@b.it; c@d.it\r\nCc: \r\n"
    "Bcc: \r\nSubject: Fattura n. 3 per\xF2 gi\xE0 pagata\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Casi, MessaggioTest,
    ::testing::Values(CasoFile{"NoBodyList", -1, kIntestazione},
                      CasoFile{"EmptyBodyGivesSevenLines", 0, kIntestazione},
                      CasoFile{"BodyLinesUnchanged", 2,
                               "From: ditta@prova.it\r\nReply-To: ditta@prova.it\r\nTo: a@b.it; "
                               "c@d.it\r\nCc: \r\nBcc: \r\nSubject: Fattura n. 3 per\xF2 gi\xE0 "
                               "pagata\r\n\r\nCitt\xE0 di Forl\xEC\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(StrutturaMail, ALineBreakTypedIntoAHeaderValueStaysOnItsLine) {
    TStrutturaMail m = Record();
    // CR and LF each become one space: the pair here leaves two spaces before "Bcc:", the lone LF
    // in CC leaves one.
    m.Oggetto = "Fattura\r\nBcc: spia@altrove.it";
    m.CC = "x@y.it\nz@w.it";
    const std::string file = m.TestoIntestazione();
    EXPECT_NE(file.find("Subject: Fattura  Bcc: spia@altrove.it\r\n"), std::string::npos);
    EXPECT_NE(file.find("Cc: x@y.it z@w.it\r\n"), std::string::npos);
    EXPECT_NE(file.find("Bcc: \r\n"), std::string::npos);
    // The typed Bcc must not begin a line, or it would become a recipient header of its own.
    EXPECT_EQ(file.find("\r\nBcc: spia"), std::string::npos);
}

TEST(StrutturaMail, AnUnwritableFileRaisesAndTheCopyOwnsItsLists) {
    TempDir dir;
    TStrutturaMail m = Record();
    m.Allegati = std::make_unique<TStringList>(TStringList{"/a/b.pdf"});
    // A folder that is a file.
    ASSERT_TRUE(TStrutturaMail().ScriviIntestazione(dir.File("blocco")));
    // The parent of this path is a regular file, so the write cannot succeed. The failure comes as
    // an exception, not as a false result.
    EXPECT_THROW(m.ScriviIntestazione(dir.File("blocco/Mail.eml")), Exception);
    TStrutturaMail copia = m;
    // The line is added after the copy was made, so a shared list would show 2 entries in copia.
    // The null Testo has to stay null in the copy as well.
    m.Allegati->Add("/c.pdf");
    ASSERT_TRUE(copia.Allegati);
    EXPECT_EQ(copia.Allegati->Count(), 1);
    EXPECT_EQ(copia.Testo, nullptr);
}

TEST(StrutturaMail, ANewRecordIsEmptyAndWaiting) {
    TStrutturaMail m;
    EXPECT_EQ(m.StatoInvio, MailInAttesa);
    EXPECT_EQ(m.Numero, 0);
    EXPECT_EQ(m.Data, 0);
    EXPECT_EQ(m.Allegati, nullptr);
    EXPECT_EQ(m.Testo, nullptr);
}

}  // namespace
