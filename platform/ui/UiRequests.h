// What a message box or a file choice asks and the answers it gives, without any widget, so
// that code below the widgets can ask for a box through a sink that the widgets answer.
#pragma once

#include <string>

class QWidget;

// The answers of a message box, numbered as Windows numbers them.
enum TMessageResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// The results of a modal form, numbered as the class library numbers them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

enum class TMessageKind { Error, Information, Warning, Question, Plain };
enum class TMessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

struct MessageBoxRequest {
    TMessageKind kind = TMessageKind::Plain;
    std::string caption;  // Windows-1252
    std::string text;     // Windows-1252
    TMessageButtons buttons = TMessageButtons::Ok;
    // 0-based index of the default button among `buttons`.
    int defaultButton = 0;
    // The window the box belongs to (it opens over it and blocks it); nullptr: the application.
    QWidget* owner = nullptr;
};

struct FileDialogRequest {
    std::string title;
    // The class library's filter text: "Descrizione|*.ext;*.ext2|Tutti|*.*".
    std::string filter;
    std::string initialDir;
    std::string fileName;
    std::string defaultExt;
    // Where set, receives the 1-based position in `filter` of the entry the user chose.
    int* chosenFilter = nullptr;
};
