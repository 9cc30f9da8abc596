// The program's look, made in code: colours shaded lighter or darker, flat panels coloured
// with matching borders, button pictures loaded by name from the program's "pics" folder
// through one cache shared by every window, menus built, cloned and cleared at run time, and
// the owner-drawn items of the main window's menu bar.
//
// Button pictures: "<name>.bmp" holds one or two glyphs side by side (normal, disabled);
// a TPNGButton takes "<name>.png", "<name>_Over.png" and "<name>_Down.png". The cache keeps
// every picture read until FreeGlyphCache, so a file is read once per run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <QPixmap>
#include <QPoint>
#include <QProxyStyle>
#include <QRect>

#include "Support/Controlli.h"

class QPainter;
class TImageList;

// A colour as the class library holds it: 0x00BBGGRR, or a system colour (high bit set).
using TColor = std::uint32_t;
enum : TColor {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clNavy = 0x800000,
    clGray = 0x808080,
    clRed = 0x0000FF,
    clBlue = 0xFF0000,
    clSilver = 0xC0C0C0,
    clWhite = 0xFFFFFF,
    clMenu = 0x80000004,
    clWindow = 0x80000005,
    clWindowText = 0x80000008,
    clHighlight = 0x8000000D,
    clHighlightText = 0x8000000E,
    clBtnFace = 0x8000000F,
    clBtnShadow = 0x80000010,
    clBtnText = 0x80000012,
    clBtnHighlight = 0x80000014,
};

// A system colour's current value from the application's palette; an RGB colour as it is.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

TColor LightenColor(TColor color, int amount);
TColor DarkenColor(TColor color, int amount);
TColor LighterColor(TColor color);
TColor DarkerColor(TColor color);
void SetFlatPanelColor(TFlatPanel* panel, TColor color);
void SetFlatPanelColorBy(TFlatPanel* panel, TColor color, int amount);

// Button pictures. The returned pictures belong to the cache.
void SetButtonGlyph(QWidget* button, std::string_view name, int glyphs);
void SetButtonGlyphEx(QWidget* button, std::string_view name, int glyphs, bool pngPreferred);
void AssignButtonGlyph(QWidget* button, std::string_view name, int glyphs, bool pngPreferred);
const QPixmap* LoadButtonPicture(std::string_view name, bool pngPreferred);
const QPixmap* LoadPngPicture(std::string_view name);
void SetPngButtonImages(TPNGButton* button, std::string_view name);
void FreeGlyphCache();
// How many picture files the cache has read since it was last freed.
int GlyphCacheFileReads();

// Menus. `parent` is a QMenu or a QMenuBar; a TMenuItem's sub-items are item->SubItems().
TMenuItem* AddMenuItem(QObject* owner, QWidget* parent, std::string_view name,
                       std::string_view caption, TMenuItem::ClickHandler onClick, int tag,
                       int position = -1);
void DeleteMenuItems(QWidget* parent, int count, bool keepLast);
void ClearMenuItems(QWidget* parent);
void CloneMenuItems(QObject* owner, QWidget* target, QWidget* source, bool flag, int tagOffset);
// Rebuilds the menu's items from the files of the mask: one item per file, captioned with the
// file name without extension, carrying `tag` as its data, with `onClick` connected.
void FillMenuWithFiles(QMenu& menu, std::string_view mask, int tag,
                       const std::function<void(QAction*)>& onClick);
// Pops the menu up under the button's bottom-left corner; returns that point on the screen.
QPoint PopupBelowButton(QWidget* button, QMenu* menu);

// Owner-drawn menu items.
enum class TMenuCaptionKind { Entry, Heading, Separator };
// ">" starts a heading; "|" or "-", blanks around allowed, is a separator.
TMenuCaptionKind MenuCaptionKind(std::string_view caption);
// The text drawn: without the heading's ">" and without "&" signs.
std::string MenuDrawnText(std::string_view caption);

void DrawMenuHeading(QPainter& painter, const QRect& rect, std::string_view text, int offset,
                     const QPixmap* picture);
void DrawMenuSeparator(QPainter& painter, const QRect& rect, TColor base);
struct TMenuEntryLook {
    bool selected = false;
    bool enabled = true;
    bool topLevel = false;
    bool afterBar = false;
    TColor base = clGray;
    TColor textColor = clWhite;
    bool bold = true;
    bool framed = true;
    int inset = 1;
};
void DrawMenuEntry(QPainter& painter, const QRect& rect, std::string_view caption, int offset,
                   const QPixmap* picture, const TMenuEntryLook& look);
// One item of a TRxMainMenu or TRxPopupMenu (nothing is drawn for other menus): picture from
// the image list by the item's tag (tag - 1), heading, separator or entry by its caption.
void DrawOwnerMenuItem(QPainter& painter, const QWidget* menu, const QAction* item,
                       const QRect& rect, bool selected, TColor base, TColor textColor, bool bold,
                       bool framed, int inset, const TImageList* images);

// The style that draws a menu bar's and its menus' items through DrawOwnerMenuItem.
class TOwnerMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    TOwnerMenuStyle(TColor base, TColor textColor, bool bold = true, bool framed = true,
                    int inset = 1);
    void SetBaseColor(TColor base) { base_ = base; }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    TColor base_, textColor_;
    bool bold_, framed_;
    int inset_;
};
