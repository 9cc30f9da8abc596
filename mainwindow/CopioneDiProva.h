// The entry's test hook: a scripted user for the program started by a test as its own process.
// It is made only when ZV_TEST_RISPONDITORE names a log file; the program never sets it.
//
// Every message box, modal dialog and file choice is written to the log ("<caption>|<text>",
// "modal|<form>", "file|<title>") and answered from one queue of entries, in order:
// - ZV_TEST_RISPOSTE: button numbers separated by commas, used by the boxes the queue does not
//   answer; then OK, or No for a question;
// - ZV_TEST_MODALI: "Form:Edit=text,!Button;Form:..." dialogs filled in order (the older short
//   form, for texts without commas);
// - ZV_TEST_COPIONE: a file (Windows-1252) of lines, the whole user's road:
//     [Form]          a block of steps for the modal form so named, taken when it is shown;
//                     or for an open window (the main window) run once the start-up is done
//     <6              the answer of the next message box
//     <*6             the answer of the questions nothing else answers (otherwise No)
//     >/path/x.pdf    the next file choice (">" alone cancels it)
//     -- text         a comment
//   Steps of a block, each on the widgets of that form, as a user makes them:
//     Name=text       typed into an edit (then left), picked in a list box, 1/0 for a check
//                     box; "\n" in a text is the Return key
//     !Name           a click on a button (a disabled button is logged and not clicked)
//     @Name           a menu entry chosen
//     Name#Key        a key pressed on the control (Return, Tab, Delete, Down, Up, F2, ...)
//     Name:3 Name::3  a click, a double click on the row of a grid (from 0)
//     ?Name           logs "controllo|Name|<what the control shows>"
//     %file.png       the form drawn into a picture
//     ^               the form shown again (a modal form is shown before its steps)
//     ~200            events handled for that many milliseconds
//     =2              the result the modal form gives (default: its own once closed, else OK)
//   Steps that find no control are logged as "copione|...". Unexpected modal forms are cancelled
//   and file choices refused.
// ZV_TEST_CHIUDI=1 closes the main window once the script has run; ZV_TEST_PULSANTI=1 adds the
// texts of each box's buttons to its line ("|[Sì]|[No]").
#pragma once

#include <memory>

class QMainWindow;
class UiService;

class TCopioneDiProva;

// The installed stand-in for the user, null without the environment variable.
std::unique_ptr<UiService> InstallaCopioneDiProva();
// Runs the script's blocks for open windows, then closes `finestra` when ZV_TEST_CHIUDI asks.
// Does nothing without the stand-in or the variables.
void EseguiCopioneDopoAvvio(UiService* copione, QMainWindow* finestra);
