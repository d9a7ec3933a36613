/*
 * Draws every program picture with QPainter at run time: 16 by 15 toolbar images chosen by command
 * id, the program icon at any size, six edit cursors with their hot spots, three coloured Modeler
 * icons and the splash picture. Small helpers draw shared shapes (triangles, centred letters,
 * controller lane curves, text pages) into the painter DrawCommand is given. Each public function
 * makes a pixmap, paints it and returns it or wraps it in an icon or cursor.
 */
#include "ui/draw/art.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include "ui/command_ids.h"

namespace qv {

namespace {
// Toolbar image size; Letter centres its text in this rectangle.
constexpr int kW = 16, kH = 15;

// Leaves the painter with no pen and a filled brush, which later drawing in the same case
// inherits.
void Triangle(QPainter& p, QPoint a, QPoint b, QPoint c, const QColor& col) {
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawPolygon(QPolygon({a, b, c}));
}

// Text of two or more characters gets the 8 pixel font so it fits the 16 pixel width; one
// character gets 11 pixels.
void Letter(QPainter& p, const QString& text, const QColor& col) {
    QFont f;
    f.setPixelSize(text.size() > 1 ? 8 : 11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(col);
    p.drawText(QRect(0, 0, kW, kH), Qt::AlignCenter, text);
}

// A three-segment curve through (1,12), (4,6), (8,10) and (14,3), with the lane's letter in a
// darker shade of the same colour on top.
void Lane(QPainter& p, const QColor& col, const QString& text) {
    p.setPen(col);
    p.drawLine(1, 12, 4, 6);
    p.drawLine(4, 6, 8, 10);
    p.drawLine(8, 10, 14, 3);
    Letter(p, text, col.darker(160));
}

// An 8 by 10 page with three text lines; Copy draws two offset pages so the second overlaps the
// first.
void Page(QPainter& p, int x, int y) {
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(x, y, 8, 10);
    p.drawLine(x + 2, y + 3, x + 6, y + 3);
    p.drawLine(x + 2, y + 5, x + 6, y + 5);
    p.drawLine(x + 2, y + 7, x + 5, y + 7);
}

// Ids with no case of their own draw the last two decimal digits of the id, so 32771 shows "71".
void DrawCommand(QPainter& p, int id) {
    const QColor ink(30, 30, 30), blue(20, 60, 190), red(200, 30, 30), green(20, 140, 40);
    switch (id) {
        case ID_FILE_OPEN:
            p.setPen(QColor(120, 90, 10));
            p.setBrush(QColor(240, 200, 80));
            p.drawRect(1, 4, 12, 9);
            p.drawLine(1, 4, 4, 2);
            p.drawLine(4, 2, 7, 2);
            break;
        case ID_FILE_SAVE:
            p.setPen(ink);
            p.setBrush(blue);
            p.drawRect(1, 1, 13, 13);
            p.setBrush(Qt::white);
            p.drawRect(4, 1, 7, 5);
            p.fillRect(5, 10, 5, 4, QColor(200, 200, 200));
            break;
        case ID_EDIT_COPY: Page(p, 1, 1); Page(p, 6, 4); break;
        case ID_EDIT_PASTE:
            p.setPen(QColor(100, 70, 20));
            p.setBrush(QColor(190, 140, 60));
            p.drawRect(1, 2, 10, 12);
            Page(p, 6, 4);
            break;
        case ID_EDIT_UNDO: {
            p.setPen(QPen(blue, 2));
            p.setBrush(Qt::NoBrush);
            // Angles are in sixteenths of a degree: the arc starts at the top and runs 200 degrees
            // clockwise.
            p.drawArc(QRect(3, 3, 10, 9), 90 * 16, -200 * 16);
            Triangle(p, {1, 4}, {6, 1}, {6, 7}, blue);
            break;
        }
        case ID_REWIND:
            Triangle(p, {7, 7}, {14, 2}, {14, 12}, ink);
            Triangle(p, {1, 7}, {8, 2}, {8, 12}, ink);
            break;
        case ID_PLAY: Triangle(p, {4, 2}, {13, 7}, {4, 12}, green); break;
        case ID_STOP: p.fillRect(4, 3, 9, 9, ink); break;
        case ID_FAST_FORWARD:
            Triangle(p, {1, 2}, {8, 7}, {1, 12}, ink);
            Triangle(p, {7, 2}, {14, 7}, {7, 12}, ink);
            break;
        case ID_LOOP:
            p.setPen(QPen(blue, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRect(2, 3, 11, 9));
            Triangle(p, {10, 0}, {15, 4}, {9, 6}, blue);
            break;
        // The frame uses the red pen Letter leaves set.
        case ID_DEVICE_RESET: Letter(p, "R", red); p.drawRect(1, 1, 13, 12); break;
        case ID_FILTRATION: Letter(p, "F", blue); break;
        case ID_QUANTIZING: Letter(p, "Q", blue); break;
        case ID_MODELING: Letter(p, "M", red); break;
        case ID_ADJUSTING: Letter(p, "A", blue); break;
        case ID_DRUMS_ADJUSTING: Letter(p, "D", blue); break;
        case ID_HELP_FINDER: Letter(p, "?", blue); break;
        case ID_PREV_PHRASE:
            p.fillRect(2, 2, 2, 11, red);
            Triangle(p, {5, 7}, {12, 2}, {12, 12}, ink);
            break;
        case ID_NEXT_PHRASE:
            p.fillRect(12, 2, 2, 11, red);
            Triangle(p, {11, 7}, {4, 2}, {4, 12}, ink);
            break;
        case ID_PREV_NOTE: Triangle(p, {3, 7}, {11, 2}, {11, 12}, blue); break;
        case ID_NEXT_NOTE: Triangle(p, {13, 7}, {5, 2}, {5, 12}, blue); break;
        case ID_PHRASE_BEGIN:
            p.fillRect(3, 1, 2, 13, red);
            Triangle(p, {5, 2}, {12, 5}, {5, 8}, red);
            break;
        case ID_PHRASE_END:
            p.fillRect(11, 1, 2, 13, red);
            Triangle(p, {11, 2}, {4, 5}, {11, 8}, red);
            break;
        case ID_MARK_SELECTION_PHRASE:
            p.fillRect(2, 4, 12, 7, QColor(180, 200, 255));
            p.fillRect(2, 1, 2, 13, red);
            p.fillRect(12, 1, 2, 13, red);
            break;
        case ID_SELECT_CURRENT_PHRASE:
            p.fillRect(1, 4, 14, 7, QColor(180, 200, 255));
            Letter(p, "P", red);
            break;
        case ID_DELETE_ALL_PHRASES:
            p.fillRect(3, 1, 2, 13, red);
            p.fillRect(11, 1, 2, 13, red);
            p.setPen(QPen(ink, 2));
            p.drawLine(2, 2, 13, 12);
            p.drawLine(13, 2, 2, 12);
            break;
        case ID_SELECT_MODE:
            Triangle(p, {4, 1}, {4, 13}, {12, 9}, ink);
            break;
        case ID_DRAW_MODE:
            p.setPen(QPen(QColor(160, 110, 20), 3));
            p.drawLine(3, 12, 12, 3);
            p.setPen(ink);
            p.drawPoint(2, 13);
            break;
        case ID_ERASE_MODE:
            p.setPen(ink);
            p.setBrush(QColor(240, 150, 170));
            p.drawPolygon(QPolygon({{2, 9}, {8, 3}, {13, 8}, {7, 14}}));
            break;
        case ID_VIEW_ALL_CONTROLLERS:
        // Both "show all" commands share one picture.
        case ID_VIEW_ALL_MEASURES: Letter(p, "All", ink); break;
        case ID_VIEW_NOTES_MEASURES:
            p.fillRect(2, 4, 6, 3, blue);
            p.fillRect(7, 9, 7, 3, blue);
            break;
        case ID_CTRL_NONE: Letter(p, "--", ink); break;
        case ID_CTRL_VELOCITY:
        // Each controller lane and its measures counterpart share one colour and letter.
        case ID_MEAS_VELOCITY: Lane(p, QColor(104, 210, 240), "V"); break;
        case ID_CTRL_EXPRESSION:
        case ID_MEAS_EXPRESSION: Lane(p, QColor(87, 210, 112), "E"); break;
        case ID_CTRL_MODULATION:
        case ID_MEAS_MODULATION: Lane(p, QColor(0, 0, 255), "M"); break;
        case ID_CTRL_PANNING:
        case ID_MEAS_PANNING: Lane(p, QColor(206, 163, 81), "P"); break;
        case ID_CTRL_PITCH_WHEEL:
        case ID_MEAS_PITCH_WHEEL: Lane(p, QColor(255, 0, 255), "W"); break;
        case ID_CTRL_TEMPO: Lane(p, QColor(128, 0, 128), "T"); break;
        default: Letter(p, QString::number(id % 100), ink); break;
    }
}

// Cursor pictures are 32 by 32 with a black outline and white fill; antialiasing is off so edges
// stay crisp, and any index above 4 draws the copy cursor.
QPixmap CursorPicture(int index) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    switch (index) {
        case 0: p.drawPolygon(QPolygon({{0, 0}, {0, 16}, {4, 12}, {7, 18}, {9, 17}, {6, 11}, {11, 11}})); break;
        case 1:
            p.drawPolygon(QPolygon({{0, 15}, {2, 10}, {12, 0}, {15, 3}, {5, 13}}));
            break;
        case 2: p.drawRect(2, 2, 12, 8); p.fillRect(3, 3, 11, 3, QColor(240, 150, 170)); break;
        case 3:  // move
            p.drawLine(8, 0, 8, 16);
            p.drawLine(0, 8, 16, 8);
            p.drawRect(6, 6, 4, 4);
            break;
        case 4:  // length
            p.drawLine(0, 8, 16, 8);
            p.drawLine(0, 8, 3, 5);
            p.drawLine(0, 8, 3, 11);
            p.drawLine(16, 8, 13, 5);
            p.drawLine(16, 8, 13, 11);
            break;
        default:  // copy
            p.drawPolygon(QPolygon({{0, 0}, {0, 16}, {4, 12}, {7, 18}, {9, 17}, {6, 11}, {11, 11}}));
            p.drawRect(12, 12, 8, 8);
            p.drawLine(14, 16, 18, 16);
            p.drawLine(16, 14, 16, 18);
            break;
    }
    return pm;
}
}  // namespace

// The command's picture is painted onto a transparent 16 by 15 pixmap.
QPixmap ToolbarImage(int commandId) {
    QPixmap pm(kW, kH);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    DrawCommand(p, commandId);
    return pm;
}

QPixmap ProgramIconPixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 70, 160));
    p.setPen(Qt::NoPen);
    // The corner radius is a sixth of the size, so the shape scales with the icon.
    p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    p.setBrush(QColor(255, 220, 90));
    // Shapes are laid out on a 16-unit grid; at size 32, u is 2 and the first note head sits at
    // (6,18), 8 by 7.
    const double u = size / 16.0;
    p.drawEllipse(QRectF(3 * u, 9 * u, 4 * u, 3.5 * u));
    p.drawEllipse(QRectF(9 * u, 8 * u, 4 * u, 3.5 * u));
    p.fillRect(QRectF(6 * u, 3 * u, 1.2 * u, 7.5 * u), QColor(255, 220, 90));
    p.fillRect(QRectF(12 * u, 2 * u, 1.2 * u, 7.5 * u), QColor(255, 220, 90));
    p.fillRect(QRectF(6 * u, 2.5 * u, 7.2 * u, 1.5 * u), QColor(255, 220, 90));
    return pm;
}

QIcon ProgramIcon() {
    QIcon icon;
    // Three sizes let QIcon pick the nearest one for each use.
    for (int size : {16, 32, 48}) icon.addPixmap(ProgramIconPixmap(size));
    return icon;
}

QCursor EditCursor(int index) {
    // Hot spots per index: the arrow tip at (0,0), the pencil tip at (0,15), the middle for the
    // rest, and the copy arrow again at its tip. An out-of-range index falls back to the select
    // cursor.
    static const QPoint kHot[6] = {{0, 0}, {0, 15}, {8, 6}, {8, 8}, {8, 8}, {0, 0}};
    if (index < 0 || index > 5) index = 0;
    return QCursor(CursorPicture(index), kHot[index].x(), kHot[index].y());
}

QIcon ModelerIcon(int index) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    static const QColor kColors[3] = {QColor(200, 60, 60), QColor(60, 160, 60), QColor(60, 90, 200)};
    // An index outside 0 to 2 takes the first colour.
    p.setBrush(kColors[index < 0 || index > 2 ? 0 : index]);
    p.setPen(Qt::black);
    p.drawEllipse(4, 4, 24, 24);
    return QIcon(pm);
}

QPixmap SplashPicture() {
    // No transparent fill is needed, since the gradient covers the whole pixmap.
    QPixmap pm(360, 200);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 200);
    g.setColorAt(0, QColor(30, 70, 160));
    g.setColorAt(1, QColor(10, 20, 60));
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    for (int i = 0; i < 5; ++i) p.drawLine(20, 120 + 10 * i, 340, 120 + 10 * i);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 90));
    const int notes[][2] = {{60, 150}, {110, 140}, {160, 125}, {210, 135}, {260, 120}, {300, 145}};
    for (const auto& n : notes) p.drawEllipse(QRectF(n[0], n[1], 14, 10));
    QFont f;
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 20, 360, 60), Qt::AlignCenter, "QV30");
    f.setPixelSize(14);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 78, 360, 24), Qt::AlignCenter, "Standard MIDI File editor");
    return pm;
}

}  // namespace qv
