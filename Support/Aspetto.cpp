/*
 * Provides the colours, button pictures and menus that give the program's windows their look.
 * Colours are TColor values, resolved through the application palette by ColorToRGB before they
 * are mixed or turned into a QColor. Button pictures are read from the pics folder once, kept in a
 * shared cache and handed out as pointers that stay good until FreeGlyphCache. Menus are built,
 * copied and emptied as lists of QAction. For drawing, TOwnerMenuStyle intercepts the items of two
 * menu classes and DrawOwnerMenuItem sends each to the heading, separator or entry painter
 * according to its caption.
 */
#include "Support/Aspetto.h"

#include <algorithm>
#include <unordered_map>

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionMenuItem>

#include "Support/Cartelle.h"
#include "Support/Sistema.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace {

// Red is the lowest byte of a TColor and blue the third, the reverse of QRgb, so the two must not
// be mixed without conversion.
int Red(TColor c) {
    return c & 0xFF;
}
int Green(TColor c) {
    return (c >> 8) & 0xFF;
}
int Blue(TColor c) {
    return (c >> 16) & 0xFF;
}
// The parts are not limited here, so each must be 0 to 255 or it spills into its neighbour. Rgb(1,
// 2, 3) gives 0x030201.
TColor Rgb(int r, int g, int b) {
    return static_cast<TColor>(r) | static_cast<TColor>(g) << 8 | static_cast<TColor>(b) << 16;
}

// The cache of button pictures: keys without regard to case, as the string list had them.
struct TGlyphCache {
    // Inserting into an unordered_map does not move its elements, which is why pointers to the
    // pictures can be handed out while more are added.
    std::unordered_map<std::string, QPixmap> pictures;
    int fileReads = 0;
};
TGlyphCache* glyphCache = nullptr;

// Creates the cache on first use, and again on the first use after FreeGlyphCache.
TGlyphCache& Cache() {
    if (!glyphCache) glyphCache = new TGlyphCache;
    return *glyphCache;
}

std::string PictureFile(std::string_view name, const char* extension) {
    return ResolvePath(AppSubDir("pics") + std::string(name) + extension);
}

const QPixmap* Cached(const std::string& key) {
    auto it = Cache().pictures.find(AnsiUpperCase(key));
    return it == Cache().pictures.end() ? nullptr : &it->second;
}

// Returns nullptr for a missing, unreadable or undecodable file. Failures are not stored, so a
// later call tries the file again.
const QPixmap* LoadIntoCache(const std::string& key, const std::string& file, const char* format) {
    if (!FileExists(file)) return nullptr;
    QPixmap picture;
    try {
        // Counted before the read, so a file that then fails to load is counted too.
        ++Cache().fileReads;
        if (!picture.loadFromData(QByteArray::fromStdString(ReadFileBytes(file)), format))
            return nullptr;
    } catch (const Exception&) {
        return nullptr;
    }
    // The pointer is to the stored copy in the map, not to the local picture, which ends here.
    return &(Cache().pictures[AnsiUpperCase(key)] = picture);
}

// The names are compared exactly, case included; AssignButtonGlyph leaves other classes of button
// untouched.
bool IsGlyphButton(const std::string& cls) {
    for (const char* name : {"TBitBtn", "TSpeedButton", "TRxSpeedButton", "TFlatButton",
                             "TFlatSpeedButton", "TSpeedItem"})
        if (cls == name) return true;
    return false;
}

QMenu* SubMenuOf(const QAction* item) {
    return item ? item->menu<QMenu*>() : nullptr;
}

}  // namespace

// A value with the top bit set names a system colour in its low byte: 0x8000000F is index 15, the
// palette's Button colour. Other values lose just their top byte. The palette is read at each
// call, so the result follows a change of theme, and an index not listed falls back to Button.
TColor ColorToRGB(TColor color) {
    if (!(color & 0x80000000)) return color & 0xFFFFFF;
    const QPalette palette = QApplication::palette();
    QPalette::ColorRole role = QPalette::Button;
    switch (color & 0xFF) {
        case 4:
            role = QPalette::Window;
            break;
        case 5:
            role = QPalette::Base;
            break;
        case 8:
            role = QPalette::WindowText;
            break;
        case 13:
            role = QPalette::Highlight;
            break;
        case 14:
            role = QPalette::HighlightedText;
            break;
        case 15:
            role = QPalette::Button;
            break;
        case 16:
            role = QPalette::Dark;
            break;
        case 18:
            role = QPalette::ButtonText;
            break;
        case 20:
            role = QPalette::Light;
            break;
        default:
            role = QPalette::Button;
            break;
    }
    return FromQColor(palette.color(role));
}

QColor ToQColor(TColor color) {
    TColor c = ColorToRGB(color);
    return QColor(Red(c), Green(c), Blue(c));
}

// Any transparency is dropped, as a TColor built here has only the three colour bytes.
TColor FromQColor(const QColor& color) {
    return Rgb(color.red(), color.green(), color.blue());
}

// Each channel is raised and capped on its own: red 200 plus 120 stops at 255 while red 50 becomes
// 170, so strong lightening can shift the hue. The amount must not be negative, as only the upper
// end is limited.
TColor LightenColor(TColor color, int amount) {
    TColor c = ColorToRGB(color);
    return Rgb(std::min(255, Red(c) + amount), std::min(255, Green(c) + amount),
               std::min(255, Blue(c) + amount));
}

// The counterpart with a floor of 0: a channel of 100 less 120 gives 0. Here too the amount must
// not be negative.
TColor DarkenColor(TColor color, int amount) {
    TColor c = ColorToRGB(color);
    return Rgb(std::max(0, Red(c) - amount), std::max(0, Green(c) - amount),
               std::max(0, Blue(c) - amount));
}

TColor LighterColor(TColor color) {
    return LightenColor(color, 120);
}
TColor DarkerColor(TColor color) {
    return DarkenColor(color, 120);
}

// Same result as SetFlatPanelColorBy with an amount of 120.
void SetFlatPanelColor(TFlatPanel* panel, TColor color) {
    if (panel)
        panel->SetColors(ToQColor(color), ToQColor(LighterColor(color)),
                         ToQColor(DarkerColor(color)));
}

void SetFlatPanelColorBy(TFlatPanel* panel, TColor color, int amount) {
    if (panel)
        panel->SetColors(ToQColor(color), ToQColor(LightenColor(color, amount)),
                         ToQColor(DarkenColor(color, amount)));
}

// The "PNG." prefix keeps this picture apart from a bitmap of the same name in the cache. The
// result belongs to the cache, so callers must not delete it.
const QPixmap* LoadPngPicture(std::string_view name) {
    const std::string key = "PNG." + std::string(name);
    if (const QPixmap* cached = Cached(key)) return cached;
    return LoadIntoCache(key, PictureFile(name, ".png"), "PNG");
}

const QPixmap* LoadButtonPicture(std::string_view name, bool pngPreferred) {
    const std::string key(name);
    if (const QPixmap* cached = Cached(key)) return cached;
    if (pngPreferred && FileExists(PictureFile(name, ".png"))) return LoadPngPicture(name);
    return LoadIntoCache(key, PictureFile(name, ".bmp"), "BMP");
}

// Cuts a strip of equally wide glyphs into the button's icon. A 32 by 16 picture with two glyphs
// becomes a 16 by 16 normal icon and a 16 by 16 disabled one. With pngPreferred the picture counts
// as a single glyph, whatever glyphs says. A picture that cannot be loaded clears the icon.
void AssignButtonGlyph(QWidget* button, std::string_view name, int glyphs, bool pngPreferred) {
    auto* target = qobject_cast<QAbstractButton*>(button);
    if (!target || !IsGlyphButton(ClassNameOf(button))) return;
    const QPixmap* picture = LoadButtonPicture(name, pngPreferred);
    int count = pngPreferred ? 1 : std::max(1, glyphs);
    target->setProperty("NumGlyphs", count);
    if (!picture || picture->isNull()) {
        target->setIcon(QIcon());
        return;
    }
    // The glyphs stand side by side: normal, then disabled. As on the class library's buttons,
    // the colour of the bottom-left pixel is the transparent one.
    QImage image = picture->toImage();
    const QRgb transparent = image.pixel(0, image.height() - 1);
    // This format has 32 bits per pixel, which the cast of each scan line to QRgb below depends
    // on.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        // Alpha is left out of the comparison; writing 0 makes the pixel fully transparent.
        for (int x = 0; x < masked.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (transparent & 0xFFFFFF)) line[x] = 0;
    }
    // Whole division: a 33 pixel strip with two glyphs gives 16 each and the last column is
    // dropped.
    int width = masked.width() / count;
    QIcon icon;
    QPixmap normal = QPixmap::fromImage(masked.copy(0, 0, width, masked.height()));
    icon.addPixmap(normal, QIcon::Normal);
    // Glyphs after the second narrow the cut but are not shown.
    if (count >= 2)
        icon.addPixmap(QPixmap::fromImage(masked.copy(width, 0, width, masked.height())),
                       QIcon::Disabled);
    target->setIcon(icon);
    target->setIconSize(normal.size());
}

// Each state is set only if its picture loads, so a missing "_Over" or "_Down" file leaves that
// image as it was, unlike AssignButtonGlyph, which clears.
void SetPngButtonImages(TPNGButton* button, std::string_view name) {
    if (!button) return;
    const std::string base(name);
    if (const QPixmap* p = LoadPngPicture(base)) button->SetImageNormal(*p);
    if (const QPixmap* p = LoadPngPicture(base + "_Over")) button->SetImageOver(*p);
    if (const QPixmap* p = LoadPngPicture(base + "_Down")) button->SetImageDown(*p);
}

// The cast is not checked at run time: it relies on the class name TPNGButton being reported by
// real TPNGButton objects only.
void SetButtonGlyphEx(QWidget* button, std::string_view name, int glyphs, bool pngPreferred) {
    if (ClassNameOf(button) == "TPNGButton")
        SetPngButtonImages(static_cast<TPNGButton*>(button), name);
    else
        AssignButtonGlyph(button, name, glyphs, pngPreferred);
}

void SetButtonGlyph(QWidget* button, std::string_view name, int glyphs) {
    SetButtonGlyphEx(button, name, glyphs, false);
}

// Every pointer obtained from the picture loaders is invalid after this. Icons already assigned
// stay good, because they hold their own pixmaps.
void FreeGlyphCache() {
    delete glyphCache;
    glyphCache = nullptr;
}

// Reads the counter without creating the cache; it starts from 0 again after FreeGlyphCache.
int GlyphCacheFileReads() {
    return glyphCache ? glyphCache->fileReads : 0;
}

// The item belongs to owner; parent merely lists it, as adding an action to a widget does not
// transfer ownership. With three items present, position 1 inserts before the second, while a
// negative position or 3 and above appends.
TMenuItem* AddMenuItem(QObject* owner, QWidget* parent, std::string_view name,
                       std::string_view caption, TMenuItem::ClickHandler onClick, int tag,
                       int position) {
    auto* item = new TMenuItem(owner);
    item->setObjectName(Q(name));
    item->setText(Q(caption));
    item->SetTag(tag);
    item->SetOnClick(std::move(onClick));
    if (parent) {
        const auto items = parent->actions();
        if (position < 0 || position >= items.size())
            parent->addAction(item);
        else
            parent->insertAction(items[position], item);
    }
    return item;
}

// count is the number of items to keep, at the start or, with keepLast, at the end. Of five items
// with count 2, the plain call deletes the last three and keepLast the first three. A negative
// count is taken as 0, and a count larger than the list deletes nothing.
void DeleteMenuItems(QWidget* parent, int count, bool keepLast) {
    if (!parent) return;
    const auto items = parent->actions();
    const int n = static_cast<int>(items.size());
    const int from = keepLast ? 0 : std::max(0, count);
    const int to = keepLast ? n - std::max(0, count) : n;
    // Works on a copy of the action list, so the indexes hold while items are removed. The actions
    // are deleted at once, whoever owns them, so no pointer to them may be used afterwards.
    for (int i = to - 1; i >= from; --i) {
        parent->removeAction(items[i]);
        delete items[i];
    }
}

void ClearMenuItems(QWidget* parent) {
    DeleteMenuItems(parent, 0, false);
}

// Copies the items and, by recursion, their submenus onto the end of target. Text, visibility,
// click handler and tag are carried over, the tag raised by tagOffset: tag 3 with offset 100
// becomes 103.
void CloneMenuItems(QObject* owner, QWidget* target, QWidget* source, bool flag, int tagOffset) {
    if (!target || !source) return;
    std::string prefix;
    const auto items = source->actions();
    for (int i = 0; i < items.size(); ++i) {
        QAction* from = items[i];
        // An unnamed item is known by its position, so in a target called "Menu" the first one
        // becomes "Menu0" and an item "Apri" becomes "MenuApri".
        std::string name = from->objectName().isEmpty() ? IntToStr(i) : S(from->objectName());
        if (prefix.empty()) prefix = S(target->objectName());
        auto* original = qobject_cast<TMenuItem*>(from);
        TMenuItem::ClickHandler handler;
        // A TMenuItem's handler is copied and receives the new item as its argument. For a plain
        // action the copy triggers the original, which must therefore live as long as the copy.
        if (original)
            handler = original->OnClick();
        else
            handler = [from](TMenuItem*) { from->trigger(); };
        TMenuItem* copy = AddMenuItem(owner, target, prefix + name, S(from->text()), handler,
                                      tagOffset + GetTag(from));
        copy->setVisible(from->isVisible());
        if (QMenu* sub = SubMenuOf(from); sub && !sub->actions().isEmpty())
            CloneMenuItems(owner, copy->SubItems(), sub, flag, tagOffset);
    }
}

// Rebuilds the menu from the files matching mask, so it can be called again to refresh it. The
// folder is created when missing. An action carries the file name without path or extension as its
// text and the tag as its data; the full path is not kept.
void FillMenuWithFiles(QMenu& menu, std::string_view mask, int tag,
                       const std::function<void(QAction*)>& onClick) {
    const auto items = menu.actions();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        menu.removeAction(*it);
        // Actions owned by something else may still be in use elsewhere, so they are taken off the
        // menu but not deleted.
        if ((*it)->parent() == &menu) delete *it;
    }
    std::string folder = ExtractFilePath(NormalizePath(mask));
    if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
    TStringList paths = ListFilePaths(mask);
    for (int i = 0; i < paths.Count(); ++i) {
        auto* action = new QAction(Q(FileNameWithoutExt(paths[i])), &menu);
        action->setData(tag);
        // onClick is copied into the connection because the caller's function object may be gone
        // by the time of a click. Deleting the action ends the connection.
        if (onClick)
            QObject::connect(action, &QAction::triggered, [onClick, action] { onClick(action); });
        menu.addAction(action);
    }
}

// Returns the screen position used, or a null point when button or menu is missing.
QPoint PopupBelowButton(QWidget* button, QMenu* menu) {
    if (!button || !menu) return {};
    // x and y are relative to the parent, so the parent does the mapping; a button without a
    // parent maps its own lower left corner instead.
    QPoint corner(button->x(), button->y() + button->height());
    QPoint onScreen = button->parentWidget() ? button->parentWidget()->mapToGlobal(corner)
                                             : button->mapToGlobal(QPoint(0, button->height()));
    menu->popup(onScreen);
    return onScreen;
}

// The '>' must be the very first character, while separators are recognised with blanks around
// them: " - " is a separator, but " >Titolo" is an ordinary entry.
TMenuCaptionKind MenuCaptionKind(std::string_view caption) {
    if (!caption.empty() && caption[0] == '>') return TMenuCaptionKind::Heading;
    std::string trimmed = Trim(caption);
    if (trimmed == "|" || trimmed == "-") return TMenuCaptionKind::Separator;
    return TMenuCaptionKind::Entry;
}

// Removes one leading '>' and every '&', doubled ones included: ">&File" is drawn as "File".
std::string MenuDrawnText(std::string_view caption) {
    std::string_view text = caption;
    if (!text.empty() && text[0] == '>') text.remove_prefix(1);
    std::string drawn;
    for (char c : text)
        if (c != '&') drawn += c;
    return drawn;
}

// Draws a raised bar: light lines at left and top, dark ones at right and bottom, with the text
// drawn twice, one pixel apart, for an embossed look.
void DrawMenuHeading(QPainter& painter, const QRect& rect, std::string_view text, int offset,
                     const QPixmap* picture) {
    // R and B lie one past the last pixel, which QRect::right and bottom would not give. For a
    // rectangle 100 wide at 0, R is 100 and the right line is drawn at 99.
    const int L = rect.left(), T = rect.top(), R = rect.left() + rect.width(),
              B = rect.top() + rect.height();
    painter.save();
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.fillRect(rect, ToQColor(clBtnFace));
    painter.setPen(ToQColor(clBtnHighlight));
    painter.drawLine(L, B - 1, L, T);
    painter.drawLine(L, T, R - 1, T);
    painter.setPen(ToQColor(clBtnShadow));
    painter.drawLine(R - 1, T, R - 1, B - 1);
    painter.drawLine(R - 1, B - 1, L, B - 1);
    const QString drawn = Q(MenuDrawnText(text));
    // drawText takes the baseline, so the ascent is added to place the text by its top. It is
    // measured after the bold font is set.
    const int ascent = painter.fontMetrics().ascent();
    painter.setPen(ToQColor(clBtnShadow));
    painter.drawText(L + offset + 1, T + 4 + ascent, drawn);
    painter.setPen(ToQColor(clBtnHighlight));
    painter.drawText(L + offset, T + 3 + ascent, drawn);
    if (picture && !picture->isNull()) {
        // Combines picture and background bit by bit with AND, so white parts of the picture let
        // the background through. The restore below undoes the mode.
        painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        painter.drawPixmap(L + 4, T + 4, *picture);
    }
    painter.restore();
}

// Two nested fills leave a one pixel darker frame around the base colour. A row 20 high gets a 12
// pixel dark block with 10 pixels of base inside; at 10 high only a 2 pixel dark band remains.
void DrawMenuSeparator(QPainter& painter, const QRect& rect, TColor base) {
    painter.fillRect(rect, ToQColor(clBtnFace));
    painter.fillRect(rect.adjusted(4, 4, -4, -4), ToQColor(DarkenColor(base, 60)));
    painter.fillRect(rect.adjusted(5, 5, -5, -5), ToQColor(base));
}

// Paints in layers: background, fill, picture, border, then the text over its shadow. A later
// layer covers an earlier one, so the order has to stay.
void DrawMenuEntry(QPainter& painter, const QRect& rect, std::string_view caption, int offset,
                   const QPixmap* picture, const TMenuEntryLook& look) {
    painter.save();
    const QString text = Q(MenuDrawnText(caption));
    int vertical = look.topLevel ? 1 : 2;
    // Items on the menu bar fill their whole rectangle; the inset applies to items in a drop-down
    // only.
    int inset = look.topLevel ? 0 : look.inset;
    painter.fillRect(rect, ToQColor(clBtnFace));
    const QRect inner = rect.adjusted(inset, inset, -inset, -inset);
    const int l = inner.left(), t = inner.top(), r = inner.left() + inner.width(),
              b = inner.top() + inner.height();
    const TColor fill = look.selected ? DarkenColor(look.base, 40) : look.base;
    // The white surface takes the fill colour, the picture's white parts included.
    painter.fillRect(inner, ToQColor(fill));
    if (picture && !picture->isNull()) {
        QPixmap masked = *picture;
        masked.setMask(picture->createMaskFromColor(Qt::white));
        painter.drawPixmap(l + 3, t + 3, masked);
    }
    const QColor dark = ToQColor(DarkenColor(look.base, 60));
    // Framed entries have all their lines dark; unframed ones are light at left and top and dark
    // at right and bottom, which looks raised.
    painter.setPen(look.framed ? dark : ToQColor(LightenColor(look.base, 60)));
    // An unselected framed item on the bar gets an open frame: its right line stops short at both
    // ends, and the left line appears only after a "|" item. Selecting the item closes the frame.
    if (look.framed && look.topLevel && !look.selected) {
        painter.drawLine(l, t, r - 1, t);
        painter.drawLine(r - 1, t + 3, r - 1, b - 3);
        painter.setPen(dark);
        painter.drawLine(r - 1, b - 1, l, b - 1);
        if (look.afterBar) painter.drawLine(l, b - 4, l, t + 2);
    } else {
        painter.drawLine(l, b - 1, l, t);
        painter.drawLine(l, t, r - 1, t);
        painter.setPen(dark);
        painter.drawLine(r - 1, t, r - 1, b - 1);
        painter.drawLine(r - 1, b - 1, l, b - 1);
    }
    QFont font = painter.font();
    font.setBold(look.bold);
    painter.setFont(font);
    const int x = l + offset;
    const int ascent = painter.fontMetrics().ascent();
    // The shadow is dark under light text for an enabled entry, and the two shades swap for a
    // disabled one.
    painter.setPen(
        ToQColor(look.enabled ? DarkenColor(look.base, 60) : LightenColor(look.base, 60)));
    painter.drawText(x + 1, t + vertical + 2 + ascent, text);
    // A textColor of 0 means that no colour was given, so black passed as 0 has no effect. Any
    // other value is used for disabled entries as well.
    QColor main = look.textColor != 0 ? ToQColor(look.textColor)
                                      : ToQColor(look.enabled ? LightenColor(look.base, 60)
                                                              : DarkenColor(look.base, 60));
    painter.setPen(main);
    painter.drawText(x, t + vertical + 1 + ascent, text);
    painter.restore();
}

// Gathers what the painters need from the menu and the action. Nothing is drawn for a null item or
// for a menu of another class.
void DrawOwnerMenuItem(QPainter& painter, const QWidget* menu, const QAction* item,
                       const QRect& rect, bool selected, TColor base, TColor textColor, bool bold,
                       bool framed, int inset, const TImageList* images) {
    const std::string cls = ClassNameOf(menu);
    if (!item || (cls != "TRxMainMenu" && cls != "TRxPopupMenu")) return;
    const std::string caption = S(item->text());
    const bool topLevel = qobject_cast<const QMenuBar*>(menu) != nullptr;
    const TMenuCaptionKind kind = MenuCaptionKind(caption);
    QPixmap picture;
    const int tag = GetTag(item);
    // The tag is the image number counted from 1, with 0 for no picture: tag 3 shows image 2.
    if (images && tag != 0) picture = images->Icon(tag - 1).pixmap(images->Size());
    // Leaves a column for the pictures even in rows without one, so the texts line up: images 16
    // wide put the text at 26. Bar items and headings start at 4.
    int offset = images ? images->Width() + 10 : 4;
    if (topLevel || kind == TMenuCaptionKind::Heading) offset = 4;
    const auto siblings = menu->actions();
    const int at = static_cast<int>(siblings.indexOf(const_cast<QAction*>(item)));
    // True only when the item directly before is exactly "|" and this item is not the last one.
    const bool afterBar = at > 0 && at < siblings.size() - 1 && siblings[at - 1]->text() == "|";
    const QPixmap* shown = picture.isNull() ? nullptr : &picture;
    switch (kind) {
        case TMenuCaptionKind::Heading:
            DrawMenuHeading(painter, rect, caption, offset, shown);
            break;
        case TMenuCaptionKind::Separator:
            DrawMenuSeparator(painter, rect, base);
            break;
        case TMenuCaptionKind::Entry: {
            TMenuEntryLook look{selected, item->isEnabled(), topLevel, afterBar,
                                base,     textColor,         bold,     framed,
                                inset};
            DrawMenuEntry(painter, rect, caption, offset, shown, look);
            break;
        }
    }
}

TOwnerMenuStyle::TOwnerMenuStyle(TColor base, TColor textColor, bool bold, bool framed, int inset)
    : base_(base), textColor_(textColor), bold_(bold), framed_(framed), inset_(inset) {}

// Takes over the bar and drop-down items of the two owner-drawn menu classes and leaves everything
// else to the base style.
void TOwnerMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    if ((element == CE_MenuBarItem || element == CE_MenuItem) && widget && painter) {
        const std::string cls = ClassNameOf(widget);
        if (cls == "TRxMainMenu" || cls == "TRxPopupMenu") {
            // The style option does not carry the action, so it is looked up at the centre of the
            // rectangle being painted. If none is found there, the base style draws the item.
            const QAction* item = nullptr;
            if (auto* bar = qobject_cast<const QMenuBar*>(widget))
                item = bar->actionAt(option->rect.center());
            else if (auto* menu = qobject_cast<const QMenu*>(widget))
                item = menu->actionAt(option->rect.center());
            if (item) {
                // No image list is passed, so entries drawn through the style have no picture and
                // their text starts at 4.
                DrawOwnerMenuItem(*painter, widget, item, option->rect,
                                  option->state & State_Selected, base_, textColor_, bold_, framed_,
                                  inset_, nullptr);
                return;
            }
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
