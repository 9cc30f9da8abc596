// The scripted user of the program's test hook (see the header). Main thread only: every answer
// is given inside the call that asked for it, and the blocks for open windows run one per turn
// of the event loop, so what a step starts (deferred deletes, queued calls) is done before the
// next block.
#include "mainwindow/CopioneDiProva.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/UiService.h"

namespace {

// Plays a scripted user behind the interface service: the script becomes a queue of entries, and
// each box, modal form, file choice or open window takes the entry at the head when its kind, and
// for a form its name, fits. Blocks for modal forms are consumed inside ShowModal, those for open
// windows by Prosegui on timers, and both hand their steps to Passo. The queue is shared, so the
// order of the script is the order in which the program must ask. What was asked, and the steps
// that found no target, go to a log file.
struct TVoce {
    enum class Tipo { Blocco, Messaggio, File };
    Tipo tipo = Tipo::Blocco;
    // The form of a block, the path of a file choice ("" cancels it).
    std::string nome;
    // Filled for blocks only; each string is one step, read by Passo or, for the short form, by
    // ShowModal itself.
    std::vector<std::string> passi;
    // The button code a Messaggio entry returns; unused by the other kinds.
    int risposta = 0;
};

// Events handled as a waiting user lets them; deferred deletes stay with the loop that owns
// them (a closed wizard page lives until its caller is done with it).
void Attendi(int ms) {
    // The body runs before the time is tested, so Attendi(0) still handles the events that are
    // waiting. Each pass is limited to about 20 ms, so a longer wait can overrun by roughly one
    // pass or by one slow handler.
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (t.elapsed() < ms);
}

// Replaces one character by one space, so "a\r\nb" becomes "a", two spaces, "b" and the length
// stays the same. This keeps a control's description on a single line of the log.
std::string UnaRiga(std::string testo) {
    for (char& c : testo)
        if (c == '\n' || c == '\r') c = ' ';
    return testo;
}

// What a control shows, on one line.
std::string Descrivi(QObject* o) {
    // The casts run from the special to the general: the plain QWidget test matches every control
    // above it and must stay last among the widgets, or they would all report a window title. An
    // object of no listed kind gives an empty text.
    if (auto* p = qobject_cast<TfrPreview*>(o)) {
        std::string testo = "pagine " + std::to_string(p->PageCount());
        if (const TfrPreparedReport* r = p->Prepared())
            for (const TfrPreparedPage& pagina : r->pages)
                for (const TfrPrimitive& e : pagina.items)
                    if (e.kind == TfrPrimitive::Kind::Text ||
                        e.kind == TfrPrimitive::Kind::RichText)
                        if (const std::string t = e.PlainText(); !t.empty()) testo += " ¦ " + t;
        return UnaRiga(testo);
    }
    if (auto* v = qobject_cast<QAbstractItemView*>(o)) {
        std::string testo;
        const QAbstractItemModel* m = v->model();
        if (m == nullptr) return testo;
        // The count is that of the whole model, while at most 200 rows are listed: 250 rows give
        // "righe 250" followed by the first 200. Two rows of two columns read "righe 2 / A; 10; /
        // B; 20;".
        testo = "righe " + std::to_string(m->rowCount());
        for (int r = 0; r < m->rowCount() && r < 200; ++r) {
            testo += " /";
            for (int c = 0; c < m->columnCount(); ++c)
                testo += " " + S(m->index(r, c).data().toString()) + ";";
        }
        return UnaRiga(testo);
    }
    if (auto* e = qobject_cast<QLineEdit*>(o)) return S(e->text());
    if (auto* s = qobject_cast<QAbstractSpinBox*>(o)) return S(s->text());
    if (auto* c = qobject_cast<QComboBox*>(o)) return S(c->currentText());
    // A checkable button adds its state and a disabled one its mark, so a ticked but disabled box
    // "Sconto" reads "Sconto [x] (disabilitato)".
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return S(b->text()) + (b->isCheckable() ? (b->isChecked() ? " [x]" : " [ ]") : "") +
               (b->isEnabled() ? "" : " (disabilitato)");
    if (auto* l = qobject_cast<QLabel*>(o)) return UnaRiga(S(l->text()));
    if (auto* m = qobject_cast<QPlainTextEdit*>(o)) return UnaRiga(S(m->toPlainText()));
    if (auto* t = qobject_cast<QTabWidget*>(o)) return S(t->tabText(t->currentIndex()));
    if (auto* a = qobject_cast<QAction*>(o))
        return S(a->text()) + (a->isEnabled() ? "" : " (disabilitato)");
    if (auto* w = qobject_cast<QWidget*>(o)) return S(w->windowTitle());
    return {};
}

Qt::Key Tasto(const std::string& nome) {
    // Names are compared exactly, case included. A name missing here gives Key_unknown, which
    // Passo logs instead of sending.
    static const std::pair<const char*, Qt::Key> tasti[] = {{"Return", Qt::Key_Return},
                                                            {"Enter", Qt::Key_Enter},
                                                            {"Tab", Qt::Key_Tab},
                                                            {"Escape", Qt::Key_Escape},
                                                            {"Delete", Qt::Key_Delete},
                                                            {"Insert", Qt::Key_Insert},
                                                            {"Down", Qt::Key_Down},
                                                            {"Up", Qt::Key_Up},
                                                            {"Left", Qt::Key_Left},
                                                            {"Right", Qt::Key_Right},
                                                            {"Home", Qt::Key_Home},
                                                            {"End", Qt::Key_End},
                                                            {"PageDown", Qt::Key_PageDown},
                                                            {"PageUp", Qt::Key_PageUp},
                                                            {"Space", Qt::Key_Space},
                                                            {"F2", Qt::Key_F2},
                                                            {"F3", Qt::Key_F3},
                                                            {"F5", Qt::Key_F5}};
    for (const auto& [n, k] : tasti)
        if (nome == n) return k;
    return Qt::Key_unknown;
}

// One character typed as a key. The test library knows keys for printable ASCII only (any
// other character stops the program on its assertion), so every other character goes as the
// key a keyboard layout gives it: the key of its capital for Latin-1 letters, the character
// itself as the key's text.
void DigitaCarattere(QWidget* w, QChar c) {
    // Covers the space (0x20) to the tilde (0x7E); 0x7F and the control characters take the other
    // path.
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
        QTest::keyClick(w, static_cast<char>(c.unicode()));
        return;
    }
    // For "è" (U+00E8) the key is its capital's code, U+00C8, which is Qt::Key_Egrave, while the
    // text sent stays the small "è", so the control receives the character as written.
    QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                        Qt::NoModifier);
}

// Types `testo` as keys ("\n" is Return).
void Digita(QWidget* w, const std::string& testo) {
    for (std::size_t i = 0; i < testo.size(); ++i) {
        // The escape is the two characters backslash and n, since a real line break would already
        // have ended the step in the script. A backslash before any other character, or at the
        // very end, is typed as it stands.
        if (testo[i] == '\\' && i + 1 < testo.size() && testo[i + 1] == 'n') {
            QTest::keyClick(w, Qt::Key_Return);
            ++i;
            continue;
        }
        // One Windows-1252 byte is one character.
        for (const QChar c : Q(testo.substr(i, 1))) DigitaCarattere(w, c);
    }
}

// The user leaves the control: its exit handlers and editingFinished run.
void Lascia(QWidget* w) {
    // The event is sent straight to the control, so its handlers have finished when this returns.
    // The keyboard focus itself is not moved, which lets it work on controls that never held it.
    QFocusEvent uscita(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &uscita);
}

// Answers come from three queues: the script, the plain list of box answers and the short forms
// for modal windows. The script is asked first, and the other two serve only when its head does
// not fit.
class TCopione : public UiService {
public:
    TCopione(std::string log, const char* risposte, const char* modali, const char* copione)
        : log_(std::move(log)) {
        // For "6,,7" the empty piece is dropped and two answers remain; a piece that is not a
        // number becomes IDCANCEL.
        for (const std::string& voce : Split(risposte ? risposte : "", ','))
            if (const std::string v = Trim(voce); !v.empty())
                risposte_.push_back(StrToIntDef(v, IDCANCEL));
        LeggiModali(modali ? modali : "");
        // Reading the script may already log a stray line, which works because log_ is set in the
        // initializer list before this body runs.
        if (copione && *copione) LeggiCopione(ReadFileBytes(copione));
    }

    int MessageBox(const MessageBoxRequest& r) override {
        // The text is logged as it comes, so a box of several lines takes several lines in the
        // log.
        std::string riga = r.caption + "|" + r.text;
        if (pulsanti_)
            for (const std::string& p : MessageBoxButtonTexts(r.buttons)) riga += "|[" + p + "]";
        Registra(riga);
        // Only the head counts: an answer placed after a block is not reached until that block has
        // been taken. An answer is used once, whatever the box's text or buttons, and is not
        // checked against them.
        if (!voci_.empty() && voci_.front().tipo == TVoce::Tipo::Messaggio) {
            const int risposta = voci_.front().risposta;
            voci_.pop_front();
            return risposta;
        }
        if (!risposte_.empty()) {
            const int risposta = risposte_.front();
            risposte_.pop_front();
            return risposta;
        }
        // With nothing scripted, yes/no questions get the script's standing answer, boxes that
        // offer a cancel are cancelled and the rest are accepted.
        switch (r.buttons) {
            case TMessageButtons::YesNo:
            case TMessageButtons::YesNoCancel:
                return rispostaDomande_;
            case TMessageButtons::OkCancel:
            case TMessageButtons::RetryCancel:
                return IDCANCEL;
            default:
                return IDOK;
        }
    }

    int ShowModal(QDialog& dialog) override {
        const std::string nome = S(dialog.objectName());
        Registra("modal|" + nome);
        if (!voci_.empty() && voci_.front().tipo == TVoce::Tipo::Blocco &&
            voci_.front().nome == nome) {
            // The steps are taken out and the block removed before any of them runs, because a
            // step may open a box or another form, which must find the next entry at the head.
            const std::vector<std::string> passi = std::move(voci_.front().passi);
            voci_.pop_front();
            // Shown as its exec shows it (its show handlers fill it), then the steps.
            if (!dialog.testAttribute(Qt::WA_ShowModal))
                dialog.setWindowModality(Qt::ApplicationModal);
            dialog.show();
            Attendi(0);
            std::optional<int> risultato;
            // A step may destroy the form. The guarded pointer then turns null, the remaining
            // steps are skipped and the form is not touched again.
            QPointer<QDialog> vivo(&dialog);
            for (const std::string& passo : passi)
                if (vivo) Passo(dialog, passo, risultato);
            if (!vivo) return risultato.value_or(mrOk);
            if (dialog.isVisible()) dialog.hide();
            // A "=" step wins over what the form itself set. Without one, a result of 0 counts as
            // mrOk, so a script that wants another outcome from such a form must state it.
            if (risultato) return *risultato;
            return dialog.result() != 0 ? dialog.result() : static_cast<int>(mrOk);
        }
        // A form that is not next in the short list is cancelled without being shown, and the list
        // stays as it was for the form it waits for.
        if (modali_.empty() || modali_.front().nome != nome) return mrCancel;
        // The older short form: edits filled, buttons clicked, then OK.
        const std::vector<std::string> passi = std::move(modali_.front().passi);
        modali_.pop_front();
        for (const std::string& passo : passi) {
            // In this form the dialog is never shown: "!Name" clicks a button and "Name=text" sets
            // a line edit directly, with no key events. A name that is not found is passed over
            // without a log line.
            if (!passo.empty() && passo[0] == '!') {
                if (auto* b = dialog.findChild<QAbstractButton*>(Q(passo.substr(1)))) b->click();
                continue;
            }
            const std::size_t uguale = passo.find('=');
            if (uguale == std::string::npos) continue;
            if (auto* e = dialog.findChild<QLineEdit*>(Q(passo.substr(0, uguale))))
                e->setText(Q(passo.substr(uguale + 1)));
        }
        return mrOk;
    }

    std::optional<std::string> OpenFile(const FileDialogRequest& r) override {
        return SceltaFile(r);
    }
    std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest& r) override {
        std::optional<std::string> f = SceltaFile(r);
        // A cancelled choice gives no list at all; an accepted one gives a list of exactly one
        // file.
        if (!f) return {};
        return std::vector<std::string>{*f};
    }
    std::optional<std::string> SaveFile(const FileDialogRequest& r) override {
        return SceltaFile(r);
    }
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string&) override {
        // Wrapped in a request so that folders use the same script entries and log lines as files;
        // the suggested folder is ignored.
        FileDialogRequest r;
        r.title = title;
        return SceltaFile(r);
    }

    // One block for an open window per turn of the event loop; the main window closes at the
    // end when asked.
    void Prosegui(QMainWindow* finestra, bool chiudi, int tentativi = 0) {
        // What is left without a block answers the questions of the close.
        const bool soloRisposte = std::none_of(voci_.begin(), voci_.end(), [](const TVoce& v) {
            return v.tipo == TVoce::Tipo::Blocco;
        });
        // The answers still queued are left in place so that MessageBox can give them to the
        // questions that close() raises.
        if (soloRisposte) {
            if (chiudi) finestra->close();
            return;
        }
        TVoce& voce = voci_.front();
        QWidget* radice = nullptr;
        // While a modal form is open nothing is matched, since a user could not reach the windows
        // behind it. The main window is tried first, then the visible top-level windows by object
        // name.
        if (voce.tipo == TVoce::Tipo::Blocco && QApplication::activeModalWidget() == nullptr) {
            if (S(finestra->objectName()) == voce.nome) radice = finestra;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (radice == nullptr && w->isVisible() && S(w->objectName()) == voce.nome)
                    radice = w;
        }
        if (radice == nullptr) {
            // Something may still be on its way (a queued call, a thread's answer): wait a
            // little, then say what was left and go on as a user giving up would.
            if (tentativi < 50) {
                // Fifty tries 100 ms apart give the window about five seconds to appear. The main
                // window is the timer's context, so a pending try is dropped if that window is
                // destroyed.
                QTimer::singleShot(100, finestra,
                                   [=, this] { Prosegui(finestra, chiudi, tentativi + 1); });
                return;
            }
            Registra("copione|non usato " + voce.nome);
            voci_.pop_front();
        } else {
            // Moved out and removed before the steps run, because the boxes and forms they raise
            // read the same queue; the reference to the entry is not used after the removal.
            const std::vector<std::string> passi = std::move(voce.passi);
            voci_.pop_front();
            std::optional<int> risultato;
            for (const std::string& passo : passi) Passo(*radice, passo, risultato);
        }
        // Scheduled only after all the steps are done, so one chain of turns exists at a time. The
        // count of tries starts again from 0 for the next entry.
        QTimer::singleShot(50, finestra, [=, this] { Prosegui(finestra, chiudi); });
    }

private:
    // The first character chooses the action; if it is none of the signs below, the step begins
    // with a control's name. A target that cannot be found is logged by Trova and the step is
    // dropped, so the rest of the block still runs.
    void Passo(QWidget& radice, const std::string& passo, std::optional<int>& risultato) {
        if (passo.empty()) return;
        const char tipo = passo[0];
        const std::string resto = passo.substr(1);
        switch (tipo) {
            case '^':
                radice.show();
                Attendi(50);
                return;
            case '~':
                Attendi(StrToIntDef(resto, 0));
                return;
            case '=':
                // Only records the result: the form stays open and the following steps still run.
                // A later "=" step replaces it, and a text that is not a number counts as mrOk.
                risultato = StrToIntDef(resto, mrOk);
                return;
            case '%': {
                // The picture's format follows the file name's extension; only a failed save is
                // logged.
                const QImage immagine = radice.grab().toImage();
                if (!immagine.save(Q(resto))) Registra("copione|immagine " + resto);
                return;
            }
            case '!': {
                auto* b = Trova<QAbstractButton>(radice, resto);
                if (b == nullptr) return;
                // Checked first because a click on a disabled button would do nothing and leave no
                // trace in the log.
                if (!b->isEnabled()) {
                    Registra("copione|disabilitato " + resto);
                    return;
                }
                QTest::mouseClick(b, Qt::LeftButton);
                Rifinisci(radice);
                return;
            }
            case '@': {
                auto* a = Trova<QAction>(radice, resto);
                if (a == nullptr) return;
                if (!a->isEnabled()) {
                    Registra("copione|disabilitato " + resto);
                    return;
                }
                // Triggered directly, so the menu or toolbar holding the action need not be open.
                a->trigger();
                Rifinisci(radice);
                return;
            }
            case '?': {
                QObject* o = Trova<QObject>(radice, resto);
                if (o != nullptr) Registra("controllo|" + resto + "|" + Descrivi(o));
                return;
            }
            default:
                break;
        }
        // The name ends at the first character that is not a letter, digit or underscore, and that
        // character is the operator. "EdNome=a=b" gives the name "EdNome", the operator "=" and
        // the value "a=b", as later signs belong to the value.
        std::size_t fine = 0;
        while (fine < passo.size() &&
               (std::isalnum(static_cast<unsigned char>(passo[fine])) || passo[fine] == '_'))
            ++fine;
        const std::string nome = passo.substr(0, fine);
        const char op = fine < passo.size() ? passo[fine] : 0;
        const std::string valore = fine < passo.size() ? passo.substr(fine + 1) : std::string();
        auto* w = Trova<QWidget>(radice, nome);
        if (w == nullptr) return;
        if (op == '#') {
            const Qt::Key k = Tasto(valore);
            if (k == Qt::Key_unknown)
                Registra("copione|tasto " + valore);
            else
                QTest::keyClick(w, k);
        } else if (op == ':') {
            Riga(nome, w, valore);
        } else if (op == '=') {
            Scrivi(nome, w, valore);
        } else {
            Registra("copione|passo " + passo);
        }
        Rifinisci(radice);
    }

    // What a step started runs to its end while its form is open. A form the step closed is
    // left to its caller at once, as its exec returns: what it posted (its deferred delete)
    // belongs to the loop outside.
    static void Rifinisci(QWidget& radice) {
        if (radice.isVisible()) Attendi(0);
    }

    void Riga(const std::string& nome, QWidget* w, std::string valore) {
        auto* v = qobject_cast<QAbstractItemView*>(w);
        // The caller has already removed the first colon, so "Griglia::2" arrives here as ":2" and
        // means a double click on row 2, while "Griglia:2" is a single click. Rows count from 0.
        const bool doppio = !valore.empty() && valore[0] == ':';
        if (doppio) valore.erase(0, 1);
        // The default of -1 makes a text that is not a number fail the same range test as a
        // negative row.
        if (v == nullptr || v->model() == nullptr ||
            StrToIntDef(valore, -1) >= v->model()->rowCount() || StrToIntDef(valore, -1) < 0) {
            Registra("copione|riga " + nome + ":" + valore);
            return;
        }
        const QModelIndex i = v->model()->index(StrToIntDef(valore, 0), 0);
        // Scrolled before the rectangle is asked for, since a row out of view would give a point
        // outside the viewport and the click would miss it.
        v->scrollTo(i);
        const QRect r = v->visualRect(i);
        if (v->isVisible() && r.isValid()) {
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
            if (doppio) QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
            return;
        }
        // An unseen grid has no geometry to click on: the row is chosen as a click chooses it.
        v->selectionModel()->setCurrentIndex(
            i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Setting the current index does not raise the mouse signals, so handlers bound to a click
        // would not run without these.
        emit v->clicked(i);
        if (doppio) emit v->doubleClicked(i);
    }

    void Scrivi(const std::string& nome, QWidget* w, const std::string& valore) {
        if (auto* c = qobject_cast<QAbstractButton*>(w); c && c->isCheckable()) {
            // A click toggles, so it is made only when the state differs. "1" means checked and
            // any other value unchecked.
            if (c->isChecked() != (valore == "1")) QTest::mouseClick(c, Qt::LeftButton);
            return;
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            // MatchFixedString compares the whole text without regard to case, so "roma" finds
            // "Roma".
            const int indice = c->findText(Q(valore), Qt::MatchFixedString);
            if (c->isEditable()) {
                c->lineEdit()->selectAll();
                QTest::keyClick(c->lineEdit(), Qt::Key_Delete);
                Digita(c->lineEdit(), valore);
            }
            if (indice >= 0) {
                // Picked from the drop-down list.
                c->setCurrentIndex(indice);
                // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is
                // raised by hand. An editable box whose text matches no item simply keeps what was
                // typed.
                emit c->activated(indice);
            } else if (!c->isEditable()) {
                Registra("copione|voce " + nome + "=" + valore);
            }
            if (c->isEditable()) Lascia(c->lineEdit());
            Lascia(c);
            return;
        }
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The old text is selected and deleted by key instead of being set, so textEdited,
            // validators and key handlers act as they do for a typing user. An empty value
            // therefore just clears the field.
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            Digita(e, valore);
            Lascia(e);
            return;
        }
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
            m->selectAll();
            QTest::keyClick(m, Qt::Key_Delete);
            Digita(m, valore);
            Lascia(m);
            return;
        }
        if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
            s->selectAll();
            QTest::keyClick(s, Qt::Key_Delete);
            Digita(s, valore);
            Lascia(s);
            return;
        }
        Registra("copione|controllo " + nome);
    }

    template <class T>
    T* Trova(QWidget& radice, const std::string& nome) {
        // A dot means the form itself, if it is of the wanted kind: "?." logs the form's own
        // title. Otherwise the name is searched for through all levels of children.
        if (nome == ".")
            if (auto* t = qobject_cast<T*>(&radice)) return t;
        if (T* t = radice.findChild<T*>(Q(nome))) return t;
        Registra("copione|manca " + nome + " in " + S(radice.objectName()));
        return nullptr;
    }

    std::optional<std::string> SceltaFile(const FileDialogRequest& r) {
        Registra("file|" + r.title);
        // A choice that finds no file entry at the head is cancelled and consumes nothing. An
        // entry with an empty path also cancels but is used up, so a script can cancel one choice
        // and accept the next.
        if (voci_.empty() || voci_.front().tipo != TVoce::Tipo::File) return {};
        const std::string file = voci_.front().nome;
        voci_.pop_front();
        if (file.empty()) return {};
        // The pointer is optional; callers that pass one are told that the first filter was
        // chosen.
        if (r.chosenFilter) *r.chosenFilter = 1;
        return file;
    }

    void LeggiCopione(const std::string& testo) {
        for (std::string riga : Split(testo, '\n')) {
            if (!riga.empty() && riga.back() == '\r') riga.pop_back();
            const std::string t = Trim(riga);
            // Blank lines and lines starting with "--" are skipped.
            if (t.empty() || t.rfind("--", 0) == 0) continue;
            if (t.front() == '[' && t.back() == ']') {
                // The brackets are cut off, so "[FmX]" opens a block for the form "FmX"; the step
                // lines that follow are added to it until another entry begins.
                voci_.push_back({TVoce::Tipo::Blocco, t.substr(1, t.size() - 2), {}, 0});
            } else if (t.rfind("<*", 0) == 0) {
                // Tested before the plain "<", which would otherwise take it. This is no queue
                // entry: it holds for the whole run wherever it stands, and the last such line
                // wins.
                rispostaDomande_ = StrToIntDef(t.substr(2), IDNO);
            } else if (t.front() == '<') {
                voci_.push_back({TVoce::Tipo::Messaggio, {}, {}, StrToIntDef(t.substr(1), 0)});
            } else if (t.front() == '>') {
                voci_.push_back({TVoce::Tipo::File, Trim(t.substr(1)), {}, 0});
            } else if (!voci_.empty() && voci_.back().tipo == TVoce::Tipo::Blocco) {
                // Leading blanks are the script's layout; a value keeps its own trailing ones.
                voci_.back().passi.push_back(riga.substr(riga.find_first_not_of(" \t")));
            } else {
                // A step after an answer or a file line has no open block to join, so it is logged
                // and dropped.
                Registra("copione|fuori blocco " + t);
            }
        }
    }

    // "Form:Edit=text,!Button;Form:..."
    void LeggiModali(const std::string& t) {
        for (const std::string& voce : Split(t, ';')) {
            const std::size_t due = voce.find(':');
            if (due == std::string::npos) continue;
            // "FmA:Ed=12,!Bt;FmB:" gives FmA two steps and FmB none, which means it is just
            // accepted. Commas and semicolons separate, so a value cannot contain them.
            modali_.push_back(
                {TVoce::Tipo::Blocco, voce.substr(0, due), Split(voce.substr(due + 1), ','), 0});
        }
    }

    void Registra(const std::string& riga) {
        // Opened and closed for each line, so what was logged survives if the program stops
        // abruptly. Binary mode keeps a single "\n" as the line end, and a file that cannot be
        // opened loses the line silently.
        if (FILE* f = std::fopen(log_.c_str(), "ab")) {
            std::fwrite(riga.data(), 1, riga.size(), f);
            std::fputc('\n', f);
            std::fclose(f);
        }
    }

    static std::vector<std::string> Split(const std::string& testo, char separatore) {
        std::vector<std::string> parti;
        // An empty text gives no parts, but empty pieces inside a text are kept: "a,,b" gives
        // three parts and "a," gives two, the last one empty.
        if (testo.empty()) return parti;
        std::size_t at = 0;
        while (true) {
            const std::size_t fine = testo.find(separatore, at);
            parti.push_back(testo.substr(at, fine == std::string::npos ? fine : fine - at));
            if (fine == std::string::npos) break;
            at = fine + 1;
        }
        return parti;
    }

    std::string log_;
    std::deque<int> risposte_;
    std::deque<TVoce> modali_;
    std::deque<TVoce> voci_;
    // Unless the script changes it, an unanswered yes/no question gets No.
    int rispostaDomande_ = IDNO;

public:
    // Each box's line also names its buttons as the real box shows them: "|[Sì]|[No]".
    bool pulsanti_ = false;
};

}  // namespace

std::unique_ptr<UiService> InstallaCopioneDiProva() {
    const char* file = std::getenv("ZV_TEST_RISPONDITORE");
    // Without the variable nothing is installed, the current interface service stays in place and
    // the caller gets null.
    if (!file || !*file) return nullptr;
    auto copione =
        std::make_unique<TCopione>(file, std::getenv("ZV_TEST_RISPOSTE"),
                                   std::getenv("ZV_TEST_MODALI"), std::getenv("ZV_TEST_COPIONE"));
    const char* pulsanti = std::getenv("ZV_TEST_PULSANTI");
    copione->pulsanti_ = pulsanti && *pulsanti == '1';
    // The service receives only a plain pointer; the caller owns the object and must keep it for
    // as long as boxes or forms can be asked for.
    SetUiService(copione.get());
    return copione;
}

void EseguiCopioneDopoAvvio(UiService* copione, QMainWindow* finestra) {
    // A null pointer, or a service of another class, gives null here, so the call does nothing in
    // a normal run.
    auto* c = dynamic_cast<TCopione*>(copione);
    const char* chiudi = std::getenv("ZV_TEST_CHIUDI");
    if (c == nullptr || finestra == nullptr) return;
    const bool chiudere = chiudi && *chiudi == '1';
    // Posted instead of called, so the first block waits until the event loop runs. The window is
    // the timer's context, but the scripted user is held by plain pointer and must outlive the
    // pending turns.
    QTimer::singleShot(0, finestra, [c, finestra, chiudere] { c->Prosegui(finestra, chiudere); });
}
