// The preview control: prepared pages one under the other on a grey desk, with zoom in percent
// (100 is the printed size), fit to page width, page paging and text search. It draws through
// the same paint interface as the printer and the PDF, so what it shows is what they give.
// The pages are not owned: the caller keeps the report alive and calls Refresh after it
// prepares again.
#pragma once

#include <string>
#include <vector>

#include <QAbstractScrollArea>

#include "platform/report/PreparedReport.h"

class TfrPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TfrPreview(QWidget* parent = nullptr);

    void SetPrepared(const TfrPreparedReport* prepared);
    const TfrPreparedReport* Prepared() const { return prepared_; }
    // Re-reads the pages (after the report prepared again) and shows the first one.
    void Refresh();

    double Zoom() const { return zoom_; }
    // Any positive percentage; the view keeps the current page in place.
    void SetZoom(double percent);
    // Steps of 20 points: in only while below 800, out only while above 20.
    void ZoomIn();
    void ZoomOut();
    // The zoom at which a page's width fills the view.
    void FitPageWidth();

    int PageCount() const;
    // 1-based; 0 while there are no pages.
    int PageNo() const { return pageNo_; }
    void SetPageNo(int page);
    void NextPage();
    void PrevPage();
    // "current/count", as the tool bar shows it ("1/3").
    std::string PageLabel() const;

    // Searches the texts from just after the last match (or the current page's start), without
    // regard to case unless asked; shows and marks the match. False when nothing more is found.
    bool Find(const std::string& text, bool caseSensitive = false, bool wholeWords = false);
    // The page (1-based) and the object name of the last match, 0 and "" when none.
    int FoundPage() const { return foundPage_ + 1; }
    std::string FoundObject() const;
    // The first and last line (from 0) of the found text that the match covers; -1 when none.
    int FoundFirstLine() const { return foundLine_; }
    int FoundLastLine() const { return foundLastLine_; }

signals:
    void PageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double Scale() const;
    double PageTop(int index) const;
    void ComputeTops();
    void UpdateScrollBars();
    void ScrollToPage(int index);

    const TfrPreparedReport* prepared_ = nullptr;
    double zoom_ = 100;
    int pageNo_ = 0;
    int foundPage_ = -1;
    int foundItem_ = -1;
    int foundLine_ = -1;
    int foundLastLine_ = -1;
    // Where the match starts in the found text's lines joined by blanks.
    std::size_t foundOffset_ = 0;
    bool scrolling_ = false;
    // The top of each page at the current zoom, and the end of the last one.
    std::vector<double> tops_;
};
