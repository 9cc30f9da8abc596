/*
 * Lays out the prepared pages as one vertical strip in viewport pixels, scrolls and paints it, and
 * searches the page items for text. The page tops at the current zoom are the shared layout: they
 * are rebuilt before the scroll bar ranges change, because a range change can move a bar and so
 * re-enter the scroll handler, which reads them. The current page is either set by paging and
 * searching or derived from the scroll position, and a flag keeps the two from overriding each
 * other. A match is stored as page, item and line indexes, which painting uses to mark it and the
 * next search uses to continue.
 */
#include "platform/report/ReportPreview.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/report/PageCanvas.h"

namespace {

constexpr int kGap = 12;  // pixels of desk around and between pages

// The cast matters because isalnum is undefined for negative values, which a plain char above 0x7F
// may have. Bytes from 0xC0 up count as word characters whatever the locale says.
bool IsWordChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u >= 0xC0 || c == '_';
}

// Returns the offset of the first match at or after `from`, or npos. Find uses that offset on the
// original text, so upper-casing must keep the byte length.
std::size_t FindIn(const std::string& haystack, const std::string& needle, std::size_t from,
                   bool caseSensitive, bool wholeWords) {
    std::string h = caseSensitive ? haystack : AnsiUpperCase(haystack);
    std::string n = caseSensitive ? needle : AnsiUpperCase(needle);
    while (true) {
        std::size_t at = h.find(n, from);
        if (at == std::string::npos || !wholeWords) return at;
        bool left = at == 0 || !IsWordChar(h[at - 1]);
        bool right = at + n.size() >= h.size() || !IsWordChar(h[at + n.size()]);
        if (left && right) return at;
        // A rejected match moves the search on by one byte only, so overlapping candidates are
        // tried too. A whole-word search for "cat" in "concat cat" rejects offset 3, because "n"
        // stands before it, and returns 7.
        from = at + 1;
    }
}

}  // namespace

TfrPreview::TfrPreview(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName("Anteprima");
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
}

void TfrPreview::SetPrepared(const TfrPreparedReport* prepared) {
    prepared_ = prepared;
    Refresh();
}

void TfrPreview::Refresh() {
    // The match indexes point into the old pages and are used without a range check, so they must
    // be dropped before anything paints or searches the new ones.
    foundPage_ = foundItem_ = foundLine_ = foundLastLine_ = -1;
    foundOffset_ = 0;
    pageNo_ = PageCount() > 0 ? 1 : 0;
    UpdateScrollBars();
    ScrollToPage(0);
    viewport()->update();
    emit PageChanged(pageNo_);
}

int TfrPreview::PageCount() const {
    return prepared_ ? prepared_->PageCount() : 0;
}

// Pixels per design unit: at 150 percent on a 96 dpi screen it is 1.5.
double TfrPreview::Scale() const {
    int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return zoom_ / 100.0 * dpi / 96.0;
}

// The index is clamped, so PageTop(PageCount()) is valid and gives the end of the strip.
double TfrPreview::PageTop(int index) const {
    if (tops_.empty()) return kGap;
    return tops_[std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, index)), 0,
                                         tops_.size() - 1)];
}

// Builds one entry more than there are pages. Two pages 1000 high at scale 1 give 12, 1024 and
// 2036; the last is the content height, bottom gap included.
void TfrPreview::ComputeTops() {
    tops_.assign(1, kGap);
    double top = kGap;
    for (int i = 0; i < PageCount(); ++i) {
        top += prepared_->pages[i].height * Scale() + kGap;
        tops_.push_back(top);
    }
}

void TfrPreview::UpdateScrollBars() {
    ComputeTops();
    double width = 0;
    for (int i = 0; i < PageCount(); ++i) width = std::max(width, prepared_->pages[i].width);
    int contentW = static_cast<int>(std::ceil(width * Scale())) + 2 * kGap;
    int contentH = static_cast<int>(std::ceil(PageTop(PageCount())));
    QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, contentW - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, contentH - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
}

// The flag stops scrollContentsBy from deriving the page again. A short last page cannot reach the
// top of the view, so the probe there could pick an earlier page than the one asked for.
void TfrPreview::ScrollToPage(int index) {
    scrolling_ = true;
    verticalScrollBar()->setValue(static_cast<int>(PageTop(index)) - kGap);
    scrolling_ = false;
}

void TfrPreview::SetZoom(double percent) {
    if (percent <= 0) return;
    // Read before UpdateScrollBars, since a shrinking range can move the bar and change pageNo_.
    int page = std::max(0, pageNo_ - 1);
    zoom_ = percent;
    UpdateScrollBars();
    ScrollToPage(page);
    viewport()->update();
}

void TfrPreview::ZoomIn() {
    // The limit is tested before the step, so 790 still goes to 810.
    if (zoom_ < 800) SetZoom(zoom_ + 20);
}

void TfrPreview::ZoomOut() {
    if (zoom_ > 20) SetZoom(zoom_ - 20);
}

void TfrPreview::FitPageWidth() {
    if (PageCount() == 0) return;
    double width = prepared_->pages[std::max(0, pageNo_ - 1)].width;
    int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // The vertical scroll bar takes its room once the pages are taller than the view.
    double room = viewport()->width() - 2 * kGap;
    if (room <= 0 || width <= 0) return;
    // Solves Scale() for the zoom: 1000 pixels of room and a page 800 wide at 96 dpi give 125
    // percent.
    SetZoom(room / (width * dpi / 96.0) * 100.0);
}

void TfrPreview::SetPageNo(int page) {
    if (PageCount() == 0) return;
    page = std::clamp(page, 1, PageCount());
    pageNo_ = page;
    ScrollToPage(page - 1);
    viewport()->update();
    emit PageChanged(pageNo_);
}

void TfrPreview::NextPage() {
    if (pageNo_ < PageCount()) SetPageNo(pageNo_ + 1);
}

void TfrPreview::PrevPage() {
    if (pageNo_ > 1) SetPageNo(pageNo_ - 1);
}

std::string TfrPreview::PageLabel() const {
    return IntToStr(pageNo_) + "/" + IntToStr(PageCount());
}

bool TfrPreview::Find(const std::string& text, bool caseSensitive, bool wholeWords) {
    if (text.empty() || PageCount() == 0) return false;
    int page = foundPage_ >= 0 ? foundPage_ : std::max(0, pageNo_ - 1);
    int item = foundPage_ >= 0 ? foundItem_ : 0;
    // One past the last match's start, so overlapping matches are found. The loops reset it to 0
    // for later items, as it applies to this one only.
    std::size_t from = foundPage_ >= 0 ? foundOffset_ + 1 : 0;
    for (; page < PageCount(); ++page, item = 0, from = 0) {
        const auto& items = prepared_->pages[page].items;
        for (; item < static_cast<int>(items.size()); ++item, from = 0) {
            const TfrPrimitive& p = items[item];
            // A text is searched whole, its wrapped lines joined by a blank, so a match that
            // runs over a line break is found and every line it covers is marked.
            std::vector<std::string> lines = p.kind == TfrPrimitive::Kind::Text
                                                 ? p.lines
                                                 : std::vector<std::string>{p.PlainText()};
            std::string whole;
            std::vector<std::size_t> starts;
            for (const std::string& line : lines) {
                // Tests `starts` rather than `whole`, so an empty first line still gets its blank
                // and each line keeps a distinct start.
                if (!starts.empty()) whole += ' ';
                starts.push_back(whole.size());
                whole += line;
            }
            const std::size_t at = FindIn(whole, text, from, caseSensitive, wholeWords);
            if (at == std::string::npos) continue;
            auto lineOf = [&starts](std::size_t offset) {
                return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                        starts.begin()) -
                       1;
            };
            foundPage_ = page;
            foundItem_ = item;
            foundOffset_ = at;
            foundLine_ = lineOf(at);
            foundLastLine_ = lineOf(at + text.size() - 1);
            // Must come before the scroll below, because it scrolls to the page top; the second
            // scroll then puts the item about a third down the view.
            SetPageNo(page + 1);
            scrolling_ = true;
            verticalScrollBar()->setValue(static_cast<int>(PageTop(page) + p.y * Scale()) -
                                          viewport()->height() / 3);
            scrolling_ = false;
            viewport()->update();
            return true;
        }
    }
    // Forgetting the match makes the next call start again at the current page.
    foundPage_ = foundItem_ = foundLine_ = foundLastLine_ = -1;
    foundOffset_ = 0;
    viewport()->update();
    return false;
}

std::string TfrPreview::FoundObject() const {
    if (foundPage_ < 0 || !prepared_) return {};
    return prepared_->pages[foundPage_].items[foundItem_].objectName;
}

void TfrPreview::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(128, 128, 128));
    if (PageCount() == 0) return;
    double scale = Scale();
    double dx = -horizontalScrollBar()->value();
    double dy = -verticalScrollBar()->value();
    // Adds up the same heights and gaps as ComputeTops; the two must agree, or scrolling to a page
    // would miss it.
    double top = kGap;
    int viewHeight = viewport()->height();
    for (int i = 0; i < PageCount(); ++i) {
        const TfrPreparedPage& page = prepared_->pages[i];
        double h = page.height * scale, w = page.width * scale;
        double y = top + dy;
        if (y + h >= 0 && y <= viewHeight) {
            // Centres a page narrower than the view; a wider one starts at the gap and moves with
            // the horizontal bar.
            double x = std::max<double>(kGap, (viewport()->width() - w) / 2) + dx;
            painter.fillRect(QRectF(x + 3, y + 3, w, h), QColor(60, 60, 60));
            painter.fillRect(QRectF(x, y, w, h), Qt::white);
            painter.save();
            painter.translate(x, y);
            painter.setClipRect(QRectF(0, 0, w, h));
            {
                TfrPainterCanvas canvas(painter, scale);
                PaintPage(page, canvas);
            }
            if (i == foundPage_ && foundItem_ >= 0) {
                const TfrPrimitive& p = page.items[foundItem_];
                double ly = p.kind == TfrPrimitive::Kind::Text
                                ? p.y + TextPaddingY + foundLine_ * p.lineHeight
                                : p.y;
                double lh = p.kind == TfrPrimitive::Kind::Text
                                ? p.lineHeight * (foundLastLine_ - foundLine_ + 1)
                                : p.height;
                painter.fillRect(QRectF(p.x * scale, ly * scale, p.width * scale, lh * scale),
                                 QColor(255, 220, 0, 90));
            }
            painter.restore();
        }
        top += h + kGap;
    }
}

void TfrPreview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TfrPreview::scrollContentsBy(int, int) {
    if (!scrolling_ && PageCount() > 0) {
        // The current page follows the scroll bar: the page under the view's upper third.
        double probe = verticalScrollBar()->value() + viewport()->height() / 3.0;
        // The last entry of tops_ is left out because it is no page. The count of tops at or
        // before the probe is the 1-based page number: with tops 12 and 1024, a probe of 1100
        // gives page 2.
        auto after = std::upper_bound(tops_.begin(), tops_.begin() + PageCount(), probe);
        pageNo_ = std::clamp(static_cast<int>(after - tops_.begin()), 1, PageCount());
    }
    viewport()->update();
}

void TfrPreview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_PageDown:
            if (event->modifiers() & Qt::ControlModifier)
                NextPage();
            else
                verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return;
        case Qt::Key_PageUp:
            if (event->modifiers() & Qt::ControlModifier)
                PrevPage();
            else
                verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
    }
}
