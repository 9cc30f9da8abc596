// The export of "vmime.so": SendMail as VmimeExports.h declares it, over the core with the
// system's roots.
#include <string>

#include "libs/vmime/MailCore.h"

__attribute__((visibility("default"))) char* SendMail(StructSendMail mail,
                                                      char* certificatoRicordato,
                                                      char* certificatoTemporaneo,
                                                      TVerificaCertificatoFn verifica,
                                                      TAvanzamentoFn avanzamento,
                                                      TTimeoutFn timeout, void* contesto) {
    // The caller reads the text after the call; it stays until this thread sends again.
    thread_local std::string risultato;
    risultato =
        vmimemail::Invia(mail, certificatoRicordato != nullptr ? certificatoRicordato : "",
                         certificatoTemporaneo != nullptr ? certificatoTemporaneo : "", verifica,
                         avanzamento, timeout, contesto, vmimemail::TOpzioniCore{});
    return risultato.data();
}
