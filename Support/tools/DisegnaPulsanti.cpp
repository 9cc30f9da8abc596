// Draws the program's button pictures into a "pics" folder: one 32x16 bitmap per name, the
// normal glyph on the left and its disabled twin on the right, on the fuchsia background that
// buttons treat as transparent (the colour of the bottom-left pixel). Run it by hand when a
// picture changes: zv_draw_pics <folder>.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>
#include <string>

namespace {

using Drawing = std::function<void(QPainter&, const QColor&)>;

// Clears the brush as well, so shapes drawn next are outlines. A drawing that wants a filled shape
// must set its brush after this call, as Refresh and Gear do.
void Pen(QPainter& p, const QColor& c, double width) {
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void Check(QPainter& p, const QColor& c) {
    Pen(p, c, 2.5);
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
}
void Cross(QPainter& p, const QColor& c) {
    Pen(p, c, 2.5);
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
}
void Plus(QPainter& p, const QColor& c) {
    Pen(p, c, 2.5);
    p.drawLine(QPointF(8, 3), QPointF(8, 13));
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
}
void Minus(QPainter& p, const QColor& c) {
    Pen(p, c, 2.5);
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
}
// The ring has its centre at (6.5, 6.5), the point LensWith uses for its inner glyph. The handle
// starts just outside the ring, whose edge on the diagonal is near 9.3.
void Lens(QPainter& p, const QColor& c) {
    Pen(p, c, 1.8);
    p.drawEllipse(QPointF(6.5, 6.5), 4, 4);
    Pen(p, c, 2.5);
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
}
// The returned function holds its own copy of inner, so it stays valid after this call ends.
Drawing LensWith(Drawing inner) {
    return [inner](QPainter& p, const QColor& c) {
        Lens(p, c);
        p.save();
        // Points pass through these calls from last to first: the glyph's centre (8, 8) moves to
        // the origin, shrinks, then moves to the ring's centre. An x of 3 becomes (3 - 8) * 0.35 +
        // 6.5 = 4.75. Pen widths shrink by the same factor.
        p.translate(6.5, 6.5);
        p.scale(0.35, 0.35);
        p.translate(-8, -8);
        inner(p, c);
        // Brings back the pen and brush along with the transform.
        p.restore();
    };
}
// The outline is given pointing right; the left arrow is its mirror image.
void Arrow(QPainter& p, const QColor& c, bool right) {
    QPolygonF shape({QPointF(3, 6), QPointF(8, 6), QPointF(8, 3), QPointF(13, 8), QPointF(8, 13),
                     QPointF(8, 10), QPointF(3, 10)});
    // Mirrors around x = 8, the middle of the 16-pixel square: the tip at 13 goes to 3 and the
    // tail at 3 goes to 13.
    if (!right)
        for (QPointF& pt : shape) pt.setX(16 - pt.x());
    p.setPen(QPen(c.darker(130), 1));
    p.setBrush(c);
    p.drawPolygon(shape);
}
// The outline lies on half coordinates so that a pen one pixel wide fills whole pixels: a line at
// 3.5 covers 3 to 4. On whole coordinates antialiasing would spread it over two.
void Page(QPainter& p, const QColor& c) {
    p.setPen(QPen(c.darker(160), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(10, 1.5), QPointF(12.5, 4),
                             QPointF(12.5, 14.5), QPointF(3.5, 14.5)}));
    Pen(p, c, 1);
    for (int y = 6; y <= 12; y += 2) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
}
// Painted from back to front: the lower sheet comes last because it covers the bottom edge of the
// body, which ends at 11.5 while the sheet starts at 10.5.
void Printer(QPainter& p, const QColor& c) {
    p.setPen(QPen(c.darker(160), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(c);
    p.drawRect(QRectF(1.5, 6.5, 13, 5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
}
// Only the outline follows the given colour; the paper has a fixed tint. The flap is a polyline,
// which is not filled, so the tint shows through it.
void Envelope(QPainter& p, const QColor& c) {
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(QColor(255, 250, 220));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
}
// The coloured band is filled inside the frame before the column line is drawn, so that the line
// crosses the band too.
void Table(QPainter& p, const QColor& c) {
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.fillRect(QRectF(2, 3, 12, 3), c);
    for (int y : {9}) p.drawLine(QPointF(1.5, y + 0.5), QPointF(14.5, y + 0.5));
    p.drawLine(QPointF(6.5, 2.5), QPointF(6.5, 13.5));
}
void Refresh(QPainter& p, const QColor& c) {
    Pen(p, c, 2);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
    // from 30 to 310 degrees and leaves a gap of 80 on the right, with the arrowhead at its
    // starting end.
    p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 280 * 16);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(10, 1.5), QPointF(14.5, 4), QPointF(10, 7)}));
}
void Percent(QPainter& p, const QColor& c) {
    Pen(p, c, 1.6);
    p.drawEllipse(QPointF(4.5, 4.5), 2, 2);
    p.drawEllipse(QPointF(11.5, 11.5), 2, 2);
    Pen(p, c, 2);
    p.drawLine(QPointF(12, 3), QPointF(4, 13));
}
void Gear(QPainter& p, const QColor& c) {
    Pen(p, c, 2.5);
    // Each line crosses the centre and makes two opposite teeth, so the four angles 0, 45, 90 and
    // 135 give eight. Going on to 180 would draw the same lines again.
    for (int a = 0; a < 180; a += 45) {
        p.save();
        p.translate(8, 8);
        p.rotate(a);
        p.drawLine(QPointF(-6, 0), QPointF(6, 0));
        p.restore();
    }
    // The hub is drawn over the lines with the thick pen still set, then the white hole over the
    // hub without a pen.
    p.setBrush(c);
    p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(8, 8), 1.5, 1.5);
}
void AllChecks(QPainter& p, const QColor& c) {
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 6, 6));
    p.drawRect(QRectF(8.5, 8.5, 6, 6));
    // Pen drops the white brush of the boxes, and the ticks are drawn over them.
    Pen(p, c, 1.5);
    p.drawPolyline(QPolygonF({QPointF(2.5, 4.5), QPointF(4, 6), QPointF(6.5, 3)}));
    p.drawPolyline(QPolygonF({QPointF(9.5, 11.5), QPointF(11, 13), QPointF(13.5, 10)}));
}
void Swap(QPainter& p, const QColor& c) {
    Pen(p, c, 1.8);
    p.drawLine(QPointF(2, 5), QPointF(13, 5));
    p.drawLine(QPointF(10, 2), QPointF(13, 5));
    p.drawLine(QPointF(14, 11), QPointF(3, 11));
    p.drawLine(QPointF(6, 14), QPointF(3, 11));
}
// Draws base at full size and badge over its lower right part. The badge's 16 units become 8.8 and
// start at 7, so they end at 15.8, still inside the square.
Drawing Overlay(Drawing base, Drawing badge) {
    return [base, badge](QPainter& p, const QColor& c) {
        base(p, c);
        p.save();
        p.translate(7, 7);
        p.scale(0.55, 0.55);
        badge(p, c);
        p.restore();
    };
}
// The stroke runs from 4.5 to 8.5, inside a ring that spans 2.5 to 10.5.
void Zoom1(QPainter& p, const QColor& c) {
    Lens(p, c);
    Pen(p, c, 1.5);
    p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
}

}  // namespace

// Exit codes: 0 when every picture is written, 1 when one cannot be saved, 2 when no folder is
// given.
int main(int argc, char** argv) {
    // Qt takes the options it knows out of argc and argv, so the folder is looked for afterwards.
    QGuiApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QColor green(0, 128, 0), red(192, 0, 0), blue(0, 70, 160), grey(90, 90, 90),
        amber(200, 120, 0);
    // Maps a file name, without its extension, to a drawing and its colour. Should a name be
    // listed twice, the map keeps the first entry and ignores the other.
    const std::map<std::string, std::pair<Drawing, QColor>> pictures = {
        {"BtnConferma", {Check, green}},
        {"BtnAnnulla", {Cross, red}},
        {"BtnElimina", {Cross, red}},
        {"BtnChiudiPagina", {Cross, grey}},
        {"IcoLente", {Lens, blue}},
        {"BtnCercaTesto", {Lens, blue}},
        {"BtnCercaRiga", {LensWith(Minus), blue}},
        {"BtnZoomIn", {LensWith(Plus), blue}},
        {"BtnZoomOut", {LensWith(Minus), blue}},
        {"BtnNormalZoom", {Zoom1, blue}},
        {"BtnSomma", {Plus, green}},
        {"BtnAggiungi", {Plus, green}},
        {"BtnAddCampi", {Overlay(Table, Plus), green}},
        {"BtnSottrai", {Minus, red}},
        {"BtnAvanti", {[](QPainter& p, const QColor& c) { Arrow(p, c, true); }, blue}},
        {"BtnIndietro", {[](QPainter& p, const QColor& c) { Arrow(p, c, false); }, blue}},
        {"BtnPaginaSuccessiva", {[](QPainter& p, const QColor& c) { Arrow(p, c, true); }, grey}},
        {"BtnPaginaPrecedente", {[](QPainter& p, const QColor& c) { Arrow(p, c, false); }, grey}},
        {"BtnStampa", {Printer, grey}},
        {"BtnStampaDoc", {Printer, blue}},
        {"BtnStampaMultipla", {Overlay(Printer, Plus), grey}},
        {"BtnImpostaStampa", {Overlay(Printer, Gear), grey}},
        {"BtnEsportaStampa",
         {Overlay(Printer, [](QPainter& p, const QColor& c) { Arrow(p, c, true); }), grey}},
        {"IcoMail", {Envelope, amber}},
        {"BtnInviaSdi",
         {Overlay(Envelope, [](QPainter& p, const QColor& c) { Arrow(p, c, true); }), blue}},
        {"BtnVerificaSdi", {Overlay(Envelope, Check), green}},
        {"BtnDettaglioSdi", {Overlay(Envelope, Lens), blue}},
        {"IcoFattura", {Page, blue}},
        {"IcoDocumentoCliente", {Page, green}},
        {"BtnNuovoDocumento", {Overlay(Page, Plus), green}},
        {"BtnCarica",
         {Overlay(Page, [](QPainter& p, const QColor& c) { Arrow(p, c, false); }), blue}},
        {"BtnDettaglioLista", {Overlay(Table, Lens), blue}},
        {"BtnEsportaTabella",
         {Overlay(Table, [](QPainter& p, const QColor& c) { Arrow(p, c, true); }), green}},
        {"BtnImportaCSV",
         {Overlay(Table, [](QPainter& p, const QColor& c) { Arrow(p, c, false); }), amber}},
        {"BtnImporta",
         {Overlay(Page, [](QPainter& p, const QColor& c) { Arrow(p, c, false); }), amber}},
        {"BtnCampiAggiuntivi", {Table, amber}},
        {"BtnVisAggiuntivi", {Overlay(Table, Lens), amber}},
        {"IcoListino", {Table, green}},
        {"IcoMastrino", {Table, blue}},
        {"IcoAliquota", {Percent, red}},
        {"BtnRefresh", {Refresh, green}},
        {"BtnAggiorna", {Refresh, blue}},
        {"BtnSelezionaTutti", {AllChecks, green}},
        {"BtnInvertiSelezione", {Swap, blue}},
        {"BtnSceltaIcone", {Gear, amber}},
        {"BtnTest", {Check, amber}},
    };
    for (const auto& [name, picture] : pictures) {
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 255));
        // The glyph is drawn on its own transparent image, so that its alpha tells drawn pixels
        // from background ones.
        QImage glyph(16, 16, QImage::Format_ARGB32);
        glyph.fill(Qt::transparent);
        {
            // The inner block ends the painter before the glyph is read back.
            QPainter p(&glyph);
            p.setRenderHint(QPainter::Antialiasing);
            picture.first(p, picture.second);
        }
        QImage disabled = glyph.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                QColor c = disabled.pixelColor(x, y);
                // Squeezes brightness into the range 128 to 213 for a pale grey look: a grey level
                // of 0 gives 128, 255 gives 128 + 85 = 213, and the green used here, with level
                // 64, gives 149.
                int g = 128 + qGray(c.rgb()) / 3;
                disabled.setPixelColor(x, y, QColor(g, g, g, c.alpha()));
            }
        QPainter out(&image);
        // Hard edges: the background colour must stay exact for the transparency.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Antialiased edges are cut in two: alpha 110 or more becomes a solid pixel, 109
                // or less stays background. Both halves use the normal glyph's alpha, so their
                // outlines are the same.
                if (glyph.pixelColor(x, y).alpha() >= 110) {
                    QColor c = glyph.pixelColor(x, y);
                    c.setAlpha(255);
                    image.setPixelColor(x, y, c);
                    QColor d = disabled.pixelColor(x, y);
                    d.setAlpha(255);
                    // Columns 0 to 15 of the disabled glyph go to columns 16 to 31 of the bitmap.
                    image.setPixelColor(16 + x, y, d);
                }
            }
        out.end();
        // The first failure ends the run, with the pictures before it already written. Saving does
        // not create the folder, so a missing one fails here.
        if (!image.save(folder + "/" + QString::fromLatin1(name.c_str()) + ".bmp", "BMP")) return 1;
    }
    return 0;
}
