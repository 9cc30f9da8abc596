// The rendering check of forms: a form is laid out at a given size offscreen, grabbed to a PNG
// (under "renders/" in the test folder, for a person to look at) and searched for what a user
// would see as broken: a window without title, a visible control outside the visible area of
// its parent, a button with neither picture nor text, a hint box without the height its text
// needs, a label that cuts its text, a scrolled page that does not fit its width.
#pragma once

#include <QSize>
#include <string>
#include <vector>

class QWidget;

// Shows the form (not modally) at `size`, lets the layouts settle, saves "renders/<png>.png" and
// returns one line per problem found (empty: none).
std::vector<std::string> RenderProblems(QWidget& form, QSize size, const std::string& png);
