/*
 * Checks that, with no graphical interface set up by the tests, a question and an error report are
 * written to standard error.
 */
#include <gtest/gtest.h>

#include "Support/ErrorReport.h"
#include "Support/Lingua.h"
#include "Support/Messaggi.h"
#include "platform/base/Exception.h"

namespace {

TEST(SupportCoreAlone, AQuestionIsWrittenOutAndGetsItsDefaultButton) {
    testing::internal::CaptureStderr();
    // No answer is scripted: the call returns the default button, Yes, instead of waiting for one.
    EXPECT_EQ(MsgQuestion("Msg.Esci", "Uscire dal programma?"), IDYES);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Zelvano Vantix - Conferma: Uscire dal programma?\n");
}

TEST(SupportCoreAlone, AReportGoesToStandardError) {
    testing::internal::CaptureStderr();
    ReportCaught(EInvalidOperation("indice mancante"), "Tabella non aperta.", "Apri", 1);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Eccezione: 'indice mancante'."), std::string::npos) << written;
    EXPECT_NE(written.find("Messaggio visualizzato: 'Tabella non aperta.'."), std::string::npos);
}

}  // namespace
