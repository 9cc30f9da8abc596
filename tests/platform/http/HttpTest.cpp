/*
 * Checks the download function against small local web servers, in clear and over TLS. Each
 * fixture test starts its own server on the site folder, calls HttpGetToFile towards the download
 * folder, then compares the result's status and reason, the file on disk and in some cases the
 * requests the server saw. The trusted authority is a setting outside the fixture object, so SetUp
 * sets it and TearDown clears it around each test. The last two tests need no server, as they look
 * at refused schemes and at the names derived from addresses.
 */
#include <gtest/gtest.h>

#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/http/Http.h"
#include "tests/testkit/ServerWeb.h"
#include "tests/testkit/TempDir.h"

namespace {

using testweb::ServerWeb;

// A site folder, a download folder and the authority the client trusts, per test.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileAtomically(sito_.File("pagina.htm"), "<html>ciao</html>");
        WriteFileAtomically(sito_.File("updates/updates.txt"), "Zelvano 3=3.8.0\r\n");
        SetHttpAuthorityFile(testweb::Certificates() + "ca.pem");
    }
    // Runs even when an ASSERT has left the test early, so a test may change the authority without
    // restoring it.
    void TearDown() override { SetHttpAuthorityFile(""); }

    TempDir sito_, arrivi_;
};

TEST_F(HttpTest, PlainHttpAnswersOverHttpIntoTheDocumentName) {
    ServerWeb server(sito_.Path(), false);
    const THttpResult r = HttpGetToFile(server.Url("/updates/updates.txt"), arrivi_.Path());
    ASSERT_TRUE(r.Ok) << r.Reason;
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Reason, "OK");
    EXPECT_EQ(r.DocumentName, "updates.txt");
    // The file's path is the download folder plus the document name, the last segment of the
    // address.
    EXPECT_EQ(r.File, arrivi_.File("updates.txt"));
    EXPECT_EQ(ReadFileBytes(r.File), "Zelvano 3=3.8.0\r\n");
    ASSERT_FALSE(r.Headers.empty());
    // rfind with position 0 asks whether the text starts so; the status line is the first entry of
    // the headers.
    EXPECT_EQ(r.Headers.front().rfind("HTTP/1.0 200", 0), 0u) << r.Headers.front();
    // Exactly one request: the download makes no probing call before the real one.
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"/updates/updates.txt"});
}

TEST_F(HttpTest, TrustedHttpsAnswersOverHttps) {
    ServerWeb server(sito_.Path(), true);
    const THttpResult r = HttpGetToFile(server.Url("/pagina.htm"), arrivi_.Path());
    ASSERT_TRUE(r.Ok) << r.Reason;
    EXPECT_EQ(ReadFileBytes(arrivi_.File("pagina.htm")), "<html>ciao</html>");
}

// A server whose certificate the client cannot trust gets no request at all, and nothing is
// fetched in its place over plain http.
TEST_F(HttpTest, UntrustedCertificateIsAnErrorWithNoRequest) {
    ServerWeb server(sito_.Path(), true);
    // The first round trusts an authority that did not issue the server's certificate, the second
    // names no authority of its own.
    for (const char* autorita : {"altra-ca.pem", ""}) {
        SCOPED_TRACE(autorita);
        // The empty name must stay empty; joined to the folder it would become the path of a
        // directory.
        SetHttpAuthorityFile(*autorita ? testweb::Certificates() + autorita : "");
        const THttpResult r = HttpGetToFile(server.Url("/pagina.htm"), arrivi_.Path());
        EXPECT_FALSE(r.Ok);
        // Status 0 stands for no HTTP answer: the TLS handshake failed before a request could be
        // sent.
        EXPECT_EQ(r.Status, 0);
        EXPECT_NE(r.Reason.find("Certificato del server non valido"), std::string::npos)
            << r.Reason;
        EXPECT_FALSE(FileExists(arrivi_.File("pagina.htm")));
    }
    // Looked at after both rounds, so it covers the two failures together.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpTest, RedirectsAreFollowedUpToFiveOverHttpOnly) {
    ServerWeb server(sito_.Path(), false);
    const THttpResult cinque = HttpGetToFile(server.Url("/redirect/5"), arrivi_.Path());
    ASSERT_TRUE(cinque.Ok) << cinque.Reason;
    // The saved file is called "5", from the address asked for.
    EXPECT_EQ(ReadFileBytes(arrivi_.File("5")), "arrivato");
    // Only the last answer's header lines are kept.
    EXPECT_EQ(cinque.Headers.front().rfind("HTTP/1.0 200", 0), 0u);
    // Header names ignore case, so both spellings are tried. A Location line here would come from
    // one of the redirect answers.
    for (const auto* n : {"Location", "location"})
        for (const std::string& h : cinque.Headers) EXPECT_EQ(h.rfind(n, 0), std::string::npos);

    struct Caso {
        const char* percorso;
        const char* motivo;
    };
    // One hop over the limit, then redirects to two schemes that a server must not be able to
    // choose for the client; file: would read the local disk.
    for (const Caso& c : {Caso{"/redirect/6", "Troppi reindirizzamenti"},
                          Caso{"/toftp", "Protocollo non consentito"},
                          Caso{"/tofile", "Protocollo non consentito"}}) {
        SCOPED_TRACE(c.percorso);
        const THttpResult r = HttpGetToFile(server.Url(c.percorso), arrivi_.Path());
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Reason.find(c.motivo), std::string::npos) << r.Reason;
        // The name is computed as the download would have done, "6" for "/redirect/6", so the
        // check looks at the file a wrongly accepted answer would leave.
        EXPECT_FALSE(FileExists(arrivi_.File(HttpDocumentName(c.percorso))));
    }
}

// A request begun over https never goes on in clear: a redirect to http is refused before the
// plain server is asked, one to https is followed.
TEST_F(HttpTest, AnHttpsRequestFollowsNoRedirectToHttp) {
    ServerWeb protetto(sito_.Path(), true);
    ServerWeb inChiaro(sito_.Path(), false);
    // The plain server's port travels in the path, so the protected server can redirect to a
    // server that really is listening. A refused redirect cannot then be confused with a failed
    // connection.
    const THttpResult r = HttpGetToFile(
        protetto.Url("/tohttp/" + std::to_string(inChiaro.Port())), arrivi_.Path());
    EXPECT_FALSE(r.Ok);
    // The status stays that of the redirect answer itself, and the reason names the refused
    // address.
    EXPECT_EQ(r.Status, 302);
    EXPECT_NE(r.Reason.find("Reindirizzamento a un indirizzo non protetto rifiutato"),
              std::string::npos)
        << r.Reason;
    EXPECT_NE(r.Reason.find("http://127.0.0.1:" + std::to_string(inChiaro.Port())),
              std::string::npos)
        << r.Reason;
    EXPECT_TRUE(inChiaro.Requests().empty());
    EXPECT_FALSE(FileExists(arrivi_.File("pagina.htm")));

    // Redirects that stay on https are followed, so the refusal above concerns the change of
    // scheme and not redirects as such.
    const THttpResult sicuro = HttpGetToFile(protetto.Url("/redirect/2"), arrivi_.Path());
    ASSERT_TRUE(sicuro.Ok) << sicuro.Reason;
    EXPECT_EQ(ReadFileBytes(arrivi_.File("2")), "arrivato");
}

// An error answer keeps its status and reason, writes nothing and leaves an older file as it
// was.
TEST_F(HttpTest, ErrorAnswersLeaveNoFile) {
    ServerWeb server(sito_.Path(), false);
    // An older file with the name the download would use; it shows that an error answer neither
    // truncates nor deletes it.
    WriteFileAtomically(arrivi_.File("x.frf"), "vecchio");
    const THttpResult manca = HttpGetToFile(server.Url("/manca/x.frf"), arrivi_.Path());
    EXPECT_FALSE(manca.Ok);
    EXPECT_EQ(manca.Status, 404);
    // The reason is the text of the server's own status line.
    EXPECT_EQ(manca.Reason, "File not found");
    EXPECT_EQ(ReadFileBytes(arrivi_.File("x.frf")), "vecchio");

    const THttpResult errore = HttpGetToFile(server.Url("/error/y.htm"), arrivi_.Path());
    EXPECT_FALSE(errore.Ok);
    EXPECT_EQ(errore.Status, 500);
    EXPECT_FALSE(FileExists(arrivi_.File("y.htm")));
}

TEST_F(HttpTest, TimeOutAndServerDownAreErrors) {
    ServerWeb server(sito_.Path(), false);
    THttpOptions breve;
    // Kept short so the test ends quickly; it works as long as the server takes more than 700 ms
    // over "/slow.txt".
    breve.TimeoutMs = 700;
    const THttpResult lento = HttpGetToFile(server.Url("/slow.txt"), arrivi_.Path(), breve);
    EXPECT_FALSE(lento.Ok);
    EXPECT_NE(lento.Reason.find("Tempo di attesa scaduto"), std::string::npos) << lento.Reason;
    EXPECT_FALSE(FileExists(arrivi_.File("slow.txt")));

    // Counts on nothing listening on port 9 of this machine. The reason is only checked for being
    // there, since its wording is not fixed here.
    const THttpResult giu = HttpGetToFile("http://127.0.0.1:9/pagina.htm", arrivi_.Path(), breve);
    EXPECT_FALSE(giu.Ok);
    EXPECT_EQ(giu.Status, 0);
    EXPECT_FALSE(giu.Reason.empty());
}

TEST(HttpSchemes, OnlyHttpAndHttpsAreFetched) {
    TempDir arrivi;
    // An address without a scheme and an empty one are refused with the same reason as a foreign
    // scheme.
    for (const char* url : {"ftp://127.0.0.1/x.frf", "file:///etc/passwd", "x.frf", ""}) {
        SCOPED_TRACE(url);
        const THttpResult r = HttpGetToFile(url, arrivi.Path());
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Reason.find("Protocollo non consentito"), std::string::npos);
    }
    EXPECT_TRUE(IsHttpUrl("HTTPS://a"));
    EXPECT_FALSE(IsHttpUrl("mailto:a@b"));
}

TEST(HttpNames, DocumentNamesStayInsideTheirFolder) {
    struct Caso {
        const char* url;
        const char* nome;
    };
    // Query and fragment are cut but escapes stay undecoded: "b%20c.frf?x=1#f" gives "b%20c.frf".
    // A last segment that is empty, "." or ".." becomes "index.htm", a backslash separates like a
    // slash, and control bytes are dropped while 0xE8 is kept. The literal with \x7f is split
    // because the "c" after it would be read as another hex digit.
    const Caso casi[] = {
        {"http://h/a/b.frf", "b.frf"},
        {"https://h/a/b%20c.frf?x=1#f", "b%20c.frf"},
        {"http://h/", "index.htm"},
        {"http://h", "index.htm"},
        {"http://h/a/..", "index.htm"},
        {"http://h/a/.", "index.htm"},
        {"http://h/a\\..\\..\\evil.frf", "evil.frf"},
        {"http://h/a/b\x01\x1f\x7f"
         "c.frf",
         "bc.frf"},
        {"http://h/perch\xe8.frf", "perch\xe8.frf"},
    };
    for (const Caso& c : casi) EXPECT_EQ(HttpDocumentName(c.url), c.nome) << c.url;
    // The second argument is the name given back when nothing usable is left of the first, as with
    // "..".
    EXPECT_EQ(SafeLocalName("../../x", "y"), "x");
    EXPECT_EQ(SafeLocalName("..", "y"), "y");
    // The blank and the byte above 0x7F are escaped, while ":" and "/" keep their meaning in the
    // address.
    EXPECT_EQ(EscapeUrlBytes("http://h/a b\xe8"), "http://h/a%20b%E8");
}

}  // namespace
