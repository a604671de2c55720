/*
 * Builds the two things Qt applies from a parsed Skin: a style sheet string and a palette. The
 * helpers in the anonymous namespace turn Rgb into QColor, blend colours linearly, and write
 * colours and two- or four-stop gradients in style-sheet syntax. styleSheetFor assembles them into
 * one rule per selector, and paletteFor sets the palette roles that widgets painting without the
 * sheet read. Both take the aero flag, and both build the window's middle gradient stop from the
 * same sheen helper, so sheet and palette agree. Neither function keeps state between calls.
 */
#include "look/engine/skin_style.h"

#include <QColor>
#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace varnel::skin {
namespace {

// Rgb channels are 8-bit, so they map directly onto QColor's 0–255 integer range, with full alpha.
QColor q(Rgb c) { return QColor(c.r, c.g, c.b); }

// Blends each channel linearly and rounds to the nearest integer: t=0 gives a and t=1 gives b. For
// channels 0 and 255 at t=0.12, 0 + 255 × 0.12 = 30.6, which rounds to 31. The result is always
// opaque because the three-argument QColor constructor is used.
QColor mix(const QColor& a, const QColor& b, double t) {
    const auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()));
}

// Opaque colours are written as #rrggbb. Any alpha below 255 uses rgba() with the alpha as an
// integer, as the glass gradients need; for example (10, 20, 30) at 225 becomes rgba(10, 20, 30,
// 225).
QString css(const QColor& c, int alpha = 255) {
    if (alpha >= 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(alpha);
}

// The coordinates are fractions of the styled widget's box: x stays at 0 while y runs from 0 to 1,
// so the gradient stretches top to bottom over any widget size.
QString vertical(const QColor& top, const QColor& bottom) {
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(css(top), css(bottom));
}

// How much white a highlight takes: dark skins need far less to shine.
double shine(const QColor& c, double onLight) {
    // A lightness under 0.45 counts as dark and divides the white share by 3.5. For onLight 0.55,
    // a dark colour gets about 0.157 white instead of 0.55.
    return c.lightnessF() < 0.45 ? onLight / 3.5 : onLight;
}

// The glass bar: a bright upper half that breaks sharply into the darker lower
// half, a little translucent so the window shows through.
QString glass(const QColor& top, const QColor& bottom) {
    // Stops 0.48 and 0.52 sit close together, which makes the near-step between the pale upper
    // half and the base colour below. The top edge takes the most white and the bottom edge a
    // little. The alphas 235 and 225 leave the whole fill slightly see-through.
    const QColor white(255, 255, 255);
    return QStringLiteral(
               "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:0.48 %2, "
               "stop:0.52 %3, stop:1 %4)")
        .arg(css(mix(top, white, shine(top, 0.55)), 235),
             css(mix(top, white, shine(top, 0.15)), 225), css(bottom, 225),
             css(mix(bottom, white, shine(bottom, 0.2)), 235));
}

// Selections keep their colour strong under the glass look, so the text on
// them stays legible.
QString selection(const QColor& accent, bool aero) {
    // Without aero a selection is the flat, opaque accent. With aero it uses glass's stop layout,
    // but with fixed white shares that ignore lightness and with no alpha, so the accent never
    // fades or turns see-through.
    if (!aero) return css(accent);
    const QColor white(255, 255, 255);
    return QStringLiteral(
               "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:0.48 %2, "
               "stop:0.52 %3, stop:1 %4)")
        .arg(css(mix(accent, white, 0.22)), css(mix(accent, white, 0.08)), css(accent),
             css(mix(accent, white, 0.1)));
}

// The window's sheen under the glass look: a diagonal band of light.
QColor sheen(const QColor& windowTop) {
    // Both the style sheet and the palette use this as the window gradient's stop at 0.45. A dark
    // window top gets 0.35 / 3.5 = 0.1 white.
    return mix(windowTop, QColor(255, 255, 255), shine(windowTop, 0.35));
}

// Picks glass or the plain two-stop gradient for bar-like surfaces: buttons and their hover state,
// and header sections and their hover state.
QString bar(const QColor& top, const QColor& bottom, bool aero) {
    return aero ? glass(top, bottom) : vertical(top, bottom);
}

}  // namespace

// Hover, pressed and item-hover shades are derived by nudging skin colours toward the accent or
// the button text, so a skin supplies only base colours. Rules are appended in call order, and the
// state rules (:hover, :pressed, :disabled) each follow their plain widget rule and set only the
// properties that change.
QString styleSheetFor(const Skin& s, bool aero, double minimumPointSize) {
    const QColor windowTop = q(s.windowTop), windowBottom = q(s.windowBottom);
    const QColor text = q(s.text), disabled = q(s.disabledText);
    const QColor base = q(s.base), alternate = q(s.alternateBase), baseText = q(s.baseText);
    const QColor accent = q(s.accent), accentText = q(s.accentText);
    const QColor buttonTop = q(s.buttonTop), buttonBottom = q(s.buttonBottom);
    const QColor buttonText = q(s.buttonText), buttonBorder = q(s.buttonBorder);
    const QColor headerTop = q(s.headerTop), headerBottom = q(s.headerBottom);
    const QColor border = q(s.border), menu = q(s.menu), menuText = q(s.menuText);
    // Hover leans toward the accent, more at the bottom (18%) than at the top (12%).
    const QColor hoverTop = mix(buttonTop, accent, 0.12),
                 hoverBottom = mix(buttonBottom, accent, 0.18);
    // The pressed gradient runs the other way: its top is the button bottom tinted 8% toward the
    // text, and its bottom is the midpoint of the normal gradient. It stays a plain vertical
    // gradient even with aero.
    const QColor downTop = mix(buttonBottom, buttonText, 0.08),
                 downBottom = mix(buttonTop, buttonBottom, 0.5);
    const QColor itemHover = mix(base, accent, 0.14);
    const QString radius = QString::number(s.radius) + QStringLiteral("px");

    QString sheet;
    // Each call appends one "selector { body }" line, so the order of calls is the order of rules
    // in the sheet.
    const auto rule = [&sheet](const QString& selector, const QString& body) {
        sheet += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };

    // The size is the larger of the skin's size and minimumPointSize; a skin size of 9 with a
    // minimum of 10.5 gives 10.5pt. The family is quoted so that a name containing spaces stays
    // one value.
    rule(QStringLiteral("QWidget"),
         QStringLiteral("font-family: \"%1\"; font-size: %2pt; color: %3;")
             .arg(QString::fromUtf8(s.font))
             .arg(std::max(static_cast<double>(s.fontSize), minimumPointSize))
             .arg(css(text)));
    // With aero the background runs diagonally, with x and y both going from 0 to 1, through the
    // sheen stop at 0.45. Without aero it is the plain vertical gradient.
    rule(QStringLiteral("QMainWindow, QDialog, QMessageBox"),
         QStringLiteral("background: %1;")
             .arg(aero ? QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, "
                                        "stop:0.45 %2, stop:1 %3)")
                             .arg(css(windowTop), css(sheen(windowTop)), css(windowBottom))
                       : vertical(windowTop, windowBottom)));
    // A transparent background lets the window gradient show behind labels.
    rule(QStringLiteral("QLabel"),
         QStringLiteral("background: transparent; color: %1;").arg(css(text)));
    rule(QStringLiteral("QLabel:disabled"), QStringLiteral("color: %1;").arg(css(disabled)));

    rule(QStringLiteral("QPushButton"),
         QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: %4; "
                        "padding: 3px 2px;")
             .arg(css(buttonText), bar(buttonTop, buttonBottom, aero), css(buttonBorder), radius));
    rule(QStringLiteral("QPushButton:hover"),
         QStringLiteral("background: %1; border-color: %2;")
             .arg(bar(hoverTop, hoverBottom, aero), css(accent)));
    rule(QStringLiteral("QPushButton:focus"), QStringLiteral("border-color: %1;").arg(css(accent)));
    // Padding of 4px on top and 2px below, instead of the usual 3px each, shifts the label down
    // one pixel while the button is held.
    rule(QStringLiteral("QPushButton:pressed"),
         QStringLiteral("background: %1; border-color: %2; padding-top: 4px; padding-bottom: 2px;")
             .arg(vertical(downTop, downBottom), css(accent)));
    // Disabled buttons are pulled halfway toward the window colours so that they fade into the
    // background.
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("color: %1; background: %2; border-color: %3;")
             .arg(css(disabled),
                  vertical(mix(buttonTop, windowTop, 0.5), mix(buttonBottom, windowBottom, 0.5)),
                  css(mix(buttonBorder, windowBottom, 0.5))));

    rule(QStringLiteral("QTreeView, QListView, QTableView"),
         QStringLiteral("background: %1; alternate-background-color: %2; color: %3; "
                        "border: 1px solid %4; selection-background-color: %5; "
                        "selection-color: %6; outline: 0;")
             .arg(css(base), css(alternate), css(baseText), css(border), css(accent),
                  css(accentText)));
    rule(QStringLiteral("QTreeView::item"), QStringLiteral("padding: 2px 0px; border: none;"));
    rule(QStringLiteral("QTreeView::item:hover"),
         QStringLiteral("background: %1; color: %2;").arg(css(itemHover), css(baseText)));
    // Tree items use the glass selection under aero, while the view-level
    // selection-background-color set above stays the flat accent.
    rule(
        QStringLiteral("QTreeView::item:selected"),
        QStringLiteral("background: %1; color: %2;").arg(selection(accent, aero), css(accentText)));
    rule(QStringLiteral("QHeaderView"),
         QStringLiteral("background: %1; border: none;").arg(css(headerBottom)));
    // The section's bottom line is the border colour moved 60% toward the accent, which sets the
    // header apart from the rows below it.
    rule(QStringLiteral("QHeaderView::section"),
         QStringLiteral("color: %1; background: %2; border: none; border-right: 1px solid %3; "
                        "border-bottom: 1px solid %4; padding: 3px 6px;")
             .arg(css(q(s.headerText)), bar(headerTop, headerBottom, aero), css(border),
                  css(mix(border, accent, 0.6))));
    rule(QStringLiteral("QHeaderView::section:hover"),
         QStringLiteral("background: %1;")
             .arg(bar(mix(headerTop, accent, 0.1), mix(headerBottom, accent, 0.15), aero)));

    rule(QStringLiteral("QLineEdit"),
         QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: %4; "
                        "padding: 2px 4px; selection-background-color: %5; selection-color: %6;")
             .arg(css(baseText), css(base), css(border), radius, css(accent), css(accentText)));
    rule(QStringLiteral("QLineEdit:focus"), QStringLiteral("border-color: %1;").arg(css(accent)));
    rule(QStringLiteral("QLineEdit:disabled"),
         QStringLiteral("color: %1; background: %2;").arg(css(disabled), css(alternate)));

    rule(QStringLiteral("QMenuBar"),
         QStringLiteral("background: %1; color: %2;").arg(css(menu), css(menuText)));
    rule(QStringLiteral("QMenuBar::item:selected"),
         QStringLiteral("background: %1; color: %2;").arg(css(accent), css(accentText)));
    rule(QStringLiteral("QMenu"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; padding: 3px;")
             .arg(css(menu), css(menuText), css(border)));
    rule(QStringLiteral("QMenu::item"),
         QStringLiteral("padding: 4px 24px 4px 18px; background: transparent; border-radius: %1;")
             .arg(radius));
    rule(
        QStringLiteral("QMenu::item:selected"),
        QStringLiteral("background: %1; color: %2;").arg(selection(accent, aero), css(accentText)));
    rule(QStringLiteral("QMenu::item:disabled"), QStringLiteral("color: %1;").arg(css(disabled)));
    rule(QStringLiteral("QMenu::separator"),
         QStringLiteral("height: 1px; background: %1; margin: 3px 6px;").arg(css(border)));

    rule(QStringLiteral("QToolTip"),
         QStringLiteral("color: %1; background: %2; border: 1px solid %3; padding: 2px;")
             .arg(css(menuText), css(menu), css(border)));

    // Runs once per orientation. Each tuple gives the track selector, the handle selector, the
    // thickness property and the minimum-length property, so both bars get the same 12px track and
    // 24px minimum handle.
    for (const auto& [track, handle, size, min] :
         {std::tuple{"QScrollBar:vertical", "QScrollBar::handle:vertical", "width", "min-height"},
          std::tuple{"QScrollBar:horizontal", "QScrollBar::handle:horizontal", "height",
                     "min-width"}}) {
        rule(QString::fromLatin1(track),
             QStringLiteral("background: %1; %2: 12px; margin: 0px; border: none;")
                 .arg(css(alternate), QString::fromLatin1(size)));
        rule(QString::fromLatin1(handle),
             QStringLiteral("background: %1; border: 1px solid %2; border-radius: 4px; %3: 24px; "
                            "margin: 1px;")
                 .arg(vertical(buttonTop, buttonBottom), css(buttonBorder),
                      QString::fromLatin1(min)));
    }
    // Zero-sized add-line and sub-line controls hide the scroll arrows. Clearing the page areas
    // lets the track colour show around the handle.
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
         QStringLiteral("width: 0px; height: 0px; border: none; background: none;"));
    rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"),
         QStringLiteral("background: none;"));
    return sheet;
}

// Fills palette roles for painting that reads the palette rather than the style sheet. Button
// roles use the midpoint of the button gradient. Light and Midlight brighten that midpoint by
// factors of 1.5 and 1.2, and Dark and Shadow darken the border by factors of 1.2 and 2.
QPalette paletteFor(const Skin& s, bool aero) {
    const QColor windowTop = q(s.windowTop), windowBottom = q(s.windowBottom);
    const QColor button = mix(q(s.buttonTop), q(s.buttonBottom), 0.5);

    // Plain top-level widgets paint the Window brush, so the gradient reaches
    // them too; the bounding mode stretches it over each window.
    QLinearGradient gradient(0, 0, aero ? 1 : 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, windowTop);
    // This stop at 0.45 matches the window rule in the style sheet, so both paint the same sheen.
    if (aero) gradient.setColorAt(0.45, sheen(windowTop));
    gradient.setColorAt(1, windowBottom);

    QPalette p;
    p.setBrush(QPalette::Window, QBrush(gradient));
    p.setColor(QPalette::WindowText, q(s.text));
    p.setColor(QPalette::Base, q(s.base));
    p.setColor(QPalette::AlternateBase, q(s.alternateBase));
    p.setColor(QPalette::Text, q(s.baseText));
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, q(s.buttonText));
    p.setColor(QPalette::Light, button.lighter(150));
    p.setColor(QPalette::Midlight, button.lighter(120));
    p.setColor(QPalette::Mid, q(s.buttonBorder));
    p.setColor(QPalette::Dark, q(s.border).darker(120));
    p.setColor(QPalette::Shadow, q(s.border).darker(200));
    p.setColor(QPalette::Highlight, q(s.accent));
    p.setColor(QPalette::HighlightedText, q(s.accentText));
    p.setColor(QPalette::ToolTipBase, q(s.menu));
    p.setColor(QPalette::ToolTipText, q(s.menuText));
    p.setColor(QPalette::PlaceholderText, q(s.disabledText));
    p.setColor(QPalette::Link, q(s.accent));
    p.setColor(QPalette::LinkVisited, q(s.accent).darker(130));
    // Setting a role without a colour group sets it for every group. The Disabled overrides must
    // therefore come after those calls, or the calls above would replace them.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, q(s.disabledText));
    }
    p.setColor(QPalette::Disabled, QPalette::Base, q(s.alternateBase));
    // A disabled highlight is the accent pulled halfway toward the window's bottom colour.
    p.setColor(QPalette::Disabled, QPalette::Highlight, mix(q(s.accent), windowBottom, 0.5));
    return p;
}

}  // namespace varnel::skin
