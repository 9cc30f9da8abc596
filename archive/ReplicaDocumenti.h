// Replication: one copy of the shown document for each customer of a list, at a chosen date,
// with consecutive numbers. Each copy is a new document of the shown one's type (its lines,
// the customer's record over the header), stored through the saving of the amounts, so each
// takes its own stock; only the last one is shown.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/DateTime.h"

class TArchivioDocumenti;
class TDwCliente;

using TClientiReplica = std::vector<std::unique_ptr<TDwCliente>>;

class TReplicaDocumenti {
public:
    explicit TReplicaDocumenti(TArchivioDocumenti& archivio) : archivio_(archivio) {}

    // Lists the documents the replication would make and asks; true when confirmed.
    bool ConfermaReplica(const TClientiReplica& clienti, TDateTime data);
    // One document per customer; false when the chronology question was refused.
    bool ReplicaDocumenti(const TClientiReplica& clienti, TDateTime data, bool stessaModalita);
    // One replica: the customer's record over the header, the date and the next number.
    // `stessaModalita`: the shown document's payment text stays.
    bool ReplicaDocumento(const TDwCliente& cliente, TDateTime data, bool mostra,
                          bool verificaCronologia, bool stessaModalita);

private:
    TArchivioDocumenti& archivio_;
};
