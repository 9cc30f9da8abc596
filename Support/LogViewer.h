// TFormLogViewer lists lines "<text>=<image index>" with an icon each.
#pragma once

#include <string_view>

#include <QListWidget>

#include "Support/Controlli.h"
#include "Support/ModalForm.h"
#include "platform/base/StringList.h"

class TImageList;

// A list box whose items each show a picture of an image list.
class TAHListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
};

// The list of lines "<text>=<image index>" shown with their icons, confirmed with one button.
class TFormLogViewer : public TModalForm {
    Q_OBJECT
public:
    explicit TFormLogViewer(QWidget* owner = nullptr);
    // Sets size and caption, keeps the lines (not owned) and shows the dialog modally.
    int Execute(std::string_view caption, const TStringList& lines, int width, int height);

    void FormShow();
    int LogGetImageIndex(int item) const;
    void BtnConfermaClick();

    TAHListBox* Log;
    TBitBtn* BtnConferma;
    TImageList* SmallImageList;

private:
    const TStringList* lines_ = nullptr;
};

// Shows the lines in a new viewer and frees it; returns the modal result.
int ShowLogViewer(std::string_view caption, const TStringList& lines, int width, int height);
