/*
 * Turns message requests into MessageBoxRequest values and passes them to one replaceable sink
 * that shows or answers them. Keyed calls go through Keyed, which looks the entry up, splits it
 * into title and text, fills in parameters for some kinds and calls a plain box function. The
 * plain functions build the caption and flags, RequestFrom decodes the flags, and AskMessageBox is
 * the last step of every path. The application title and the sink are shared by all boxes, so a
 * change to either affects the boxes that follow.
 */
#include "Support/Messaggi.h"

#include <cstdio>
#include <mutex>

#include "Support/Lingua.h"
#include "platform/base/Codec.h"

namespace {

std::string applicationTitle = "Zelvano Vantix";

// Guards the sink object only, while it is swapped or copied; it is not held while a box is open.
std::mutex sinkLock;

// Holding the sink in a local static builds it on first use, so it can be registered during
// another file's static initialisation. Callers hold sinkLock around the returned reference.
TMessageBoxSink& Sink() {
    static TMessageBoxSink sink;
    return sink;
}

// The answer of the default button, for a box nobody can see.
int DefaultAnswer(const MessageBoxRequest& request) {
    // The button set's numeric value picks the row, so the rows must stay in the order of the
    // TMessageButtons enumerators, and a new enumerator needs a row here.
    static const std::vector<std::vector<int>> answers = {{IDOK},
                                                          {IDOK, IDCANCEL},
                                                          {IDYES, IDNO},
                                                          {IDYES, IDNO, IDCANCEL},
                                                          {IDRETRY, IDCANCEL},
                                                          {IDABORT, IDRETRY, IDIGNORE}};
    const std::vector<int>& row = answers[static_cast<std::size_t>(request.buttons)];
    // An index past the row's end falls back to the first button: in {IDYES, IDNO}, 1 gives IDNO
    // and 2 gives IDYES.
    const std::size_t at = static_cast<std::size_t>(request.defaultButton);
    return at < row.size() ? row[at] : row[0];
}

enum class TKind { Error, Warning, Question, Info, Plain };

// Splits the flag word into its three fields. For MB_ICONQUESTION | MB_YESNO, which is 0x24, the
// mask 0xF0 leaves 0x20 (question) and the mask 0xF leaves 0x4 (yes and no). The owner is not set
// here; ShowMessageBoxFor adds it afterwards.
MessageBoxRequest RequestFrom(std::string_view text, std::string_view caption, unsigned flags) {
    MessageBoxRequest request;
    request.caption = std::string(caption);
    request.text = std::string(text);
    // The icon is a number within its four bits, not a set of separate bits: MB_ICONWARNING (0x30)
    // equals error and question combined, so the whole field has to be compared.
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            request.kind = TMessageKind::Error;
            break;
        case MB_ICONQUESTION:
            request.kind = TMessageKind::Question;
            break;
        case MB_ICONWARNING:
            request.kind = TMessageKind::Warning;
            break;
        case MB_ICONINFORMATION:
            request.kind = TMessageKind::Information;
            break;
        default:
            request.kind = TMessageKind::Plain;
            break;
    }
    switch (flags & 0xF) {
        case MB_OKCANCEL:
            request.buttons = TMessageButtons::OkCancel;
            break;
        case MB_ABORTRETRYIGNORE:
            request.buttons = TMessageButtons::AbortRetryIgnore;
            break;
        case MB_YESNOCANCEL:
            request.buttons = TMessageButtons::YesNoCancel;
            break;
        case MB_YESNO:
            request.buttons = TMessageButtons::YesNo;
            break;
        case MB_RETRYCANCEL:
            request.buttons = TMessageButtons::RetryCancel;
            break;
        // MB_OK is 0 and has no case of its own; it arrives here together with values that name no
        // button set.
        default:
            request.buttons = TMessageButtons::Ok;
            break;
    }
    // A zero-based button index. The third button is tested first, so it wins if both bits are
    // set.
    request.defaultButton = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    return request;
}

// Reads the title on each call, so a box shown after SetApplicationTitle carries the new one. With
// the initial title, "Errore" gives "Zelvano Vantix - Errore".
std::string Captioned(std::string_view title) {
    return applicationTitle + " - " + std::string(title);
}

constexpr unsigned kErrorFlags = MB_ICONERROR | MB_OK;
constexpr unsigned kWarningFlags = MB_ICONWARNING | MB_OK;
constexpr unsigned kInfoFlags = MB_ICONINFORMATION | MB_OK;
// No default-button bit is set, so the default is Yes: without a sink, such a question is answered
// IDYES.
constexpr unsigned kQuestionFlags = MB_ICONQUESTION | MB_YESNO;

// An empty title tells Keyed to use the heading of the box's kind.
struct TSplitEntry {
    std::string title;
    std::string text;
};

// The language's entry for the key, or "<title>§<text>", cut at its first "§".
TSplitEntry LookUp(std::string_view key, std::string_view text, std::string_view title) {
    // The byte A7 is "§" in CP1252, the encoding of these texts. The title goes in front of the
    // default text so that both forms of entry are cut by the same code below.
    std::string entry = GetLangText(key, std::string(title) + "\xA7" + std::string(text));
    std::size_t cut = entry.find('\xA7');
    // An entry without "§" is all text. One that starts with "§" also ends up with an empty title,
    // through the cut at 0.
    if (cut == std::string::npos) return {"", entry};
    // Later "§" signs stay in the text: "Avviso§Vedi §5" gives the title "Avviso" and the text
    // "Vedi §5". For the same reason, a title passed in by a caller must not contain the sign.
    return {entry.substr(0, cut), entry.substr(cut + 1)};
}

// The common path of the keyed boxes. The owner matters only for questions and the flags only for
// the plain kind; the other kinds ignore them.
int Keyed(TKind kind, QWidget* owner, std::string_view key, std::string_view text,
          std::string_view title, const TMessageParams* params, unsigned flags = 0) {
    TSplitEntry e = LookUp(key, text, title);
    // Parameters go in after the entry is looked up and cut, so a translation may place them in
    // its own order, and a parameter holding "§" cannot move the cut. The title is never searched
    // for placeholders.
    if (kind == TKind::Error || kind == TKind::Warning || kind == TKind::Question)
        e.text = ReplaceMessageParams(e.text, params);
    bool titled = !e.title.empty();
    switch (kind) {
        case TKind::Error:
            return titled ? ShowErrorBoxTitled(e.text, e.title) : ShowErrorBox(e.text);
        case TKind::Warning:
            return titled ? ShowWarningBoxTitled(e.text, e.title) : ShowWarningBox(e.text);
        case TKind::Question:
            return titled ? ShowQuestionBoxTitledFor(owner, e.text, e.title)
                          : ShowQuestionBoxFor(owner, e.text);
        case TKind::Info:
            return titled ? ShowInfoBoxTitled(e.text, e.title) : ShowInfoBox(e.text);
        case TKind::Plain:
            // Without a title part, this kind shows the bare application title, as it has no fixed
            // heading.
            return ShowMessageBox(e.text, titled ? Captioned(e.title) : applicationTitle, flags);
    }
    return IDOK;
}

// The heading for the default entry of calls that pass no title. It is looked up at each call, and
// a title inside the message's own entry takes precedence over it.
std::string ErrorTitle() {
    return GetLangText("Message.Error", "Errore");
}
std::string WarningTitle() {
    return GetLangText("Message.Warning", "Avviso");
}
std::string QuestionTitle() {
    return GetLangText("Message.Question", "Conferma");
}
std::string InfoTitle() {
    return GetLangText("Message.Info", "Informazione");
}

}  // namespace

// The reference follows later calls of SetApplicationTitle; copy the string to keep the current
// title.
const std::string& ApplicationTitle() {
    return applicationTitle;
}
void SetApplicationTitle(std::string title) {
    applicationTitle = std::move(title);
}

// After the swap the parameter holds the previous sink, so a caller can install its own for a
// while and then put the returned one back.
TMessageBoxSink SetMessageBoxSink(TMessageBoxSink sink) {
    std::lock_guard lock(sinkLock);
    std::swap(Sink(), sink);
    return sink;
}

int AskMessageBox(const MessageBoxRequest& request) {
    TMessageBoxSink sink;
    {
        // The sink is copied under the lock and called after its release. A sink may show another
        // box or replace the sink, which would deadlock on this non-recursive mutex if it were
        // still held. The copy also keeps the callable alive if it is replaced meanwhile.
        std::lock_guard lock(sinkLock);
        sink = Sink();
    }
    // Calling an empty std::function throws, hence the test before the fallback to standard error.
    if (sink) return sink(request);
    std::fprintf(stderr, "%s: %s\n", Cp1252::ToUtf8(request.caption).c_str(),
                 Cp1252::ToUtf8(request.text).c_str());
    return DefaultAnswer(request);
}

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned flags) {
    return AskMessageBox(RequestFrom(text, caption, flags));
}
int ShowMessageBoxFor(QWidget* owner, std::string_view text, std::string_view caption,
                      unsigned flags) {
    MessageBoxRequest request = RequestFrom(text, caption, flags);
    request.owner = owner;
    return AskMessageBox(request);
}
int ShowErrorBox(std::string_view text) {
    return ShowMessageBox(text, Captioned("Errore"), kErrorFlags);
}
int ShowErrorBoxTitled(std::string_view text, std::string_view title) {
    return ShowMessageBox(text, Captioned(title), kErrorFlags);
}
int ShowWarningBox(std::string_view text) {
    return ShowMessageBox(text, Captioned("Avviso"), kWarningFlags);
}
int ShowWarningBoxTitled(std::string_view text, std::string_view title) {
    return ShowMessageBox(text, Captioned(title), kWarningFlags);
}
int ShowInfoBox(std::string_view text) {
    return ShowMessageBox(text, Captioned("Informazione"), kInfoFlags);
}
int ShowInfoBoxTitled(std::string_view text, std::string_view title) {
    return ShowMessageBox(text, Captioned(title), kInfoFlags);
}
// The answer is a button identifier, not a truth value: compare it with IDYES, since IDNO is not
// zero either.
int ShowQuestionBox(std::string_view text) {
    return ShowMessageBox(text, Captioned("Conferma"), kQuestionFlags);
}
int ShowQuestionBoxFor(QWidget* owner, std::string_view text) {
    return ShowMessageBoxFor(owner, text, Captioned("Conferma"), kQuestionFlags);
}
int ShowQuestionBoxTitled(std::string_view text, std::string_view title) {
    return ShowMessageBox(text, Captioned(title), kQuestionFlags);
}
int ShowQuestionBoxTitledFor(QWidget* owner, std::string_view text, std::string_view title) {
    return ShowMessageBoxFor(owner, text, Captioned(title), kQuestionFlags);
}

// With no parameters passed, a "{0}" in the entry is shown as written.
int MsgError(std::string_view key, std::string_view text) {
    return Keyed(TKind::Error, nullptr, key, text, ErrorTitle(), nullptr);
}
int MsgErrorTitled(std::string_view key, std::string_view text, std::string_view title) {
    return Keyed(TKind::Error, nullptr, key, text, title, nullptr);
}
int MsgErrorParams(std::string_view key, std::string_view text, const TMessageParams& params) {
    return Keyed(TKind::Error, nullptr, key, text, ErrorTitle(), &params);
}
// Takes the parameters by pointer, so that null can mean none; MsgErrorParams always has a list.
int MsgErrorFull(std::string_view key, std::string_view text, std::string_view title,
                 const TMessageParams* params) {
    return Keyed(TKind::Error, nullptr, key, text, title, params);
}
int MsgWarning(std::string_view key, std::string_view text) {
    return Keyed(TKind::Warning, nullptr, key, text, WarningTitle(), nullptr);
}
int MsgWarningTitled(std::string_view key, std::string_view text, std::string_view title) {
    return Keyed(TKind::Warning, nullptr, key, text, title, nullptr);
}
int MsgWarningFull(std::string_view key, std::string_view text, std::string_view title,
                   const TMessageParams* params) {
    return Keyed(TKind::Warning, nullptr, key, text, title, params);
}
int MsgQuestion(std::string_view key, std::string_view text) {
    return Keyed(TKind::Question, nullptr, key, text, QuestionTitle(), nullptr);
}
int MsgQuestionParams(std::string_view key, std::string_view text, const TMessageParams& params) {
    return Keyed(TKind::Question, nullptr, key, text, QuestionTitle(), &params);
}
int MsgQuestionFor(QWidget* owner, std::string_view key, std::string_view text) {
    return Keyed(TKind::Question, owner, key, text, QuestionTitle(), nullptr);
}
int MsgQuestionTitled(std::string_view key, std::string_view text, std::string_view title) {
    return Keyed(TKind::Question, nullptr, key, text, title, nullptr);
}
int MsgQuestionParamsFor(QWidget* owner, std::string_view key, std::string_view text,
                         const TMessageParams& params) {
    return Keyed(TKind::Question, owner, key, text, QuestionTitle(), &params);
}
int MsgQuestionFull(QWidget* owner, std::string_view key, std::string_view text,
                    std::string_view title, const TMessageParams* params) {
    return Keyed(TKind::Question, owner, key, text, title, params);
}
int MsgInfo(std::string_view key, std::string_view text) {
    return Keyed(TKind::Info, nullptr, key, text, InfoTitle(), nullptr);
}
int MsgInfoTitled(std::string_view key, std::string_view text, std::string_view title) {
    return Keyed(TKind::Info, nullptr, key, text, title, nullptr);
}
// The flags choose buttons, icon and default button, so the possible answers depend on them.
int MsgBox(std::string_view key, std::string_view text, std::string_view title, unsigned flags) {
    return Keyed(TKind::Plain, nullptr, key, text, title, nullptr, flags);
}

// Copies the text from left to right and replaces a placeholder only when its number has a
// parameter. With the single parameter "a", "{0} {1}" becomes "a {1}".
std::string ReplaceMessageParams(std::string_view text, const TMessageParams* params) {
    if (!params) return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            // The scan stops after nine digits, so the number is at most 999999999 and std::stoul
            // below cannot overflow and throw.
            std::size_t j = i + 1;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - i < 10) ++j;
            // "{7}" and "{0}" but not "{07}": the number as the replacement writes it.
            bool wellFormed = j > i + 1 && (j == i + 2 || text[i + 1] != '0');
            if (wellFormed && j < text.size() && text[j] == '}') {
                // The digits lie between the braces: for "{12}" at i = 0, j stops at 3 and the two
                // characters from position 1 are read.
                std::size_t n = std::stoul(std::string(text.substr(i + 1, j - i - 1)));
                if (n < params->size()) {
                    result += (*params)[n];
                    // Continues behind the closing brace, so the inserted text is not scanned.
                    i = j + 1;
                    continue;
                }
            }
        }
        // A brace that starts no usable placeholder is copied alone and the scan goes on with the
        // next character, so "{{0}" still has its "{0}" replaced.
        result += text[i++];
    }
    return result;
}
