/*
 * Builds the help page of keys and colours as one HTML text and shows it in a dialog. The key
 * lists are tables in the code, while the colour rows come from the map legends, so a changed
 * legend shows up here by itself. Small helpers make the table rows and colour swatches, and the
 * page joins them under headings. The dialog is made on first use and found again by its object
 * name later.
 */
#include "app/KeysAndColours.h"

#include "maps/MapLegend.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <span>

namespace {

// Both parts go in as HTML, so plain text must be escaped by the caller. Passing them in one arg
// call matters: a "%2" inside the keys is then not taken for a marker.
QString Row(const QString& keys, const QString& effect)
{
    return QStringLiteral("<tr><td style=\"padding-right:12px\"><b>%1</b></td><td>%2</td></tr>")
        .arg(keys, effect);
}

// Draws one of three forms: the sample text in its ink on its fill, a plain block of eight blanks,
// or three blocks of rising brightness for a shaded colour.
QString Swatch(const LegendEntry& e)
{
    auto span = [](const QColor& back, const QColor& ink, const QString& text) {
        return QStringLiteral("<span style=\"background-color:%1; color:%2; "
                              "font-family:monospace\">%3</span>")
            .arg(back.name(), ink.name(), text);
    };
    if (!e.sample.isEmpty()) {
        QString text = e.sample.toHtmlEscaped();
        // Hard blanks keep runs of spaces at their full width. They must come after the escaping,
        // which would turn the "&" of each one into text.
        text.replace(u' ', QStringLiteral("&nbsp;"));
        return span(e.fill, e.ink, text + QStringLiteral("&nbsp;"));
    }
    const QString blank = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
    if (!e.shaded)
        return span(e.fill, e.fill, blank + blank);
    // Dark to bright, as faces turned from the light and towards it.
    QString out;
    for (const int level : {85, 170, 255}) {
        // Only whether a channel is zero counts, not how strong it is: a fill of (0, 128, 0) gives
        // (0, 85, 0), (0, 170, 0) and (0, 255, 0).
        const QColor c(e.fill.red() ? level : 0, e.fill.green() ? level : 0,
                       e.fill.blue() ? level : 0);
        out += span(c, c, QStringLiteral("&nbsp;&nbsp;&nbsp;"));
    }
    return out;
}

// Returns bare rows, so the caller writes the table tags around them. The swatch is already HTML;
// the legend's text is not and gets escaped.
QString ColourRows(const std::vector<LegendEntry>& entries)
{
    QString out;
    for (const LegendEntry& e : entries) out += Row(Swatch(e), e.text.toHtmlEscaped());
    return out;
}

}  // namespace

QString KeysAndColoursHtml()
{
    // Both strings are UTF-8 and are put into the page as HTML, so a literal "<", ">" or "&" has
    // to be written as an entity, as in "Help &gt; Keys and Colours".
    struct KeyRow {
        const char* keys;
        const char* effect;
    };
    // These tables only describe the keys, and nothing here connects them to the handlers: a key
    // changed elsewhere needs its row changed by hand.
    static constexpr KeyRow kMapKeys[] = {
        {"Arrow keys", "Move the cursor one cell; the selection is the cursor cell."},
        {"Shift + arrow keys", "Grow or shrink the selection from the cell where it started."},
        {"Drag on the grid", "Select a block of cells."},
        {"Shift + click",
         "Extend the selection from the cell where it started to the cell clicked."},
        {"Right click, menu key",
         "Map operations on the selection: Select All, Interpolate, Mark as tuned, Mark as "
         "untuned, Add/Subtract percentage. A right click keeps a selection of more than one "
         "cell."},
        {"0 … 9, .",
         "Type a new value for every selected cell. Fuel, in ms: 8 Enter stores 8.000, 8 . 5 "
         "Enter stores 8.500, and the fifth digit stores at once (0 8 5 0 0 is 8.500). Ignition, "
         "in degrees: the third digit stores at once, the tenths on the 0.2° steps the ECU keeps "
         "(1 2 5 is 12.4°); 5 . 4 is 5.4°."},
        {"Enter / Esc", "Store the typed value / drop it."},
        {"PgUp / PgDn",
         "Step every selected cell up / down: fuel by 0.1 ms (with Ctrl 0.01 ms), which marks "
         "the cell untuned; ignition by 1° (with Ctrl 0.2°)."},
        {"Space", "Move the cursor to the cell the engine runs on (while the ECU answers)."},
        {"End", "Draw both views again."},
    };
    static constexpr KeyRow kShortcuts[] = {
        {"F1", "This window (Help &gt; Keys and Colours)."},
        {"F2", "Live gauges (Windows &gt; Gauges)."},
        {"F5",
         "Fuel / Ign: the Tuning tab; pressed again while the map holds the keyboard, the next "
         "map (Fuel 1, Ignition 1, Fuel 2, Ignition 2)."},
        {"F11", "ECU Data: diagnostics, injector and output tests."},
        {"F12", "Fast Tuner."},
        {"Ctrl+F1, Ctrl+F2", "Port COM1, COM2."},
        {"F9 (in the Dashboard window)", "Full screen for the dashboard; Esc leaves it."},
        {"Ctrl+O, Ctrl+S, Ctrl+A",
         "Open, Save, Save As a settings file. Ctrl+A is Save As here, not Select All: the "
         "map's Select All is in its right-click menu."},
        {"Ctrl+L, Ctrl+K", "Start and stop a data log."},
        {"F8", "While logging: a numbered marker in the log (kept beside it, LOG.csv.markers)."},
        {"L (in Live Auto-Tune)", "Lock or unlock the selected cells (also a double click)."},
        {"P, M, [ ] (in the Log Viewer)",
         "Play the log (the map and the gauges follow it) and stop; the next marker (Shift: the "
         "one before); shift the compared log by 0.1 s (Shift: 1 s)."},
        {"Ctrl+Z, Ctrl+Y", "Undo, Redo (also Ctrl+Shift+Z)."},
        {"Ctrl+Q", "Exit."},
    };
    static constexpr KeyRow kWindows[] = {
        {"Debug",
         "The menu with a blank caption at the right end of the menu bar, after Help: item "
         "\"DebugWindow\" dumps the settings image and its sync states."},
        {"Correction tables",
         "The buttons on the Corrections, Analogue, Idle and Special Outputs tabs open them."},
    };
    // Taking a span lets one lambda serve the three arrays, whose lengths differ.
    auto table = [](std::span<const KeyRow> rows) {
        QString out = QStringLiteral("<table>");
        for (const KeyRow& r : rows)
            out += Row(QString::fromUtf8(r.keys), QString::fromUtf8(r.effect));
        return out + QStringLiteral("</table>");
    };

    QString h;
    h += QStringLiteral("<h3>The map editor</h3>"
                        "<p>The keys below edit the shown map while the map holds the keyboard: "
                        "after a click on the grid or on \"Go to map\", and when the Tuning tab "
                        "is chosen. \"Go to map\" is greyed out while the map holds it, and the "
                        "keys then edit the map even with another tab in front.</p>");
    h += table(kMapKeys);
    h += QStringLiteral("<h3>Function keys and shortcuts</h3>");
    h += table(kShortcuts);
    h += QStringLiteral("<h3>Colours of the surface</h3><p>The engine's colours show only "
                        "while the ECU answers. An ignition map has no tuned marks: it is "
                        "yellow throughout.</p><table>");
    // The legend is asked for a fuel map, which has the tuned marks; the sentence before it tells
    // how an ignition map differs. The rows fall inside the table opened at the end of that text.
    h += ColourRows(SurfaceLegend(Fuel1));
    h += QStringLiteral("</table><h3>Colours of the grid</h3><table>");
    h += ColourRows(GridLegend(Fuel1));
    h += QStringLiteral("</table><p>Map Trace, under the map selector, marks every cell the "
                        "engine runs on; ticking or unticking it clears the marks.</p>");
    h += QStringLiteral("<h3>Windows easy to miss</h3>");
    h += table(kWindows);
    return h;
}

TKeysAndColoursForm::TKeysAndColoursForm(QWidget* parent) : QDialog(parent)
{
    // ShowKeysAndColours looks the dialog up by this name, so the two strings must stay the same;
    // otherwise each call would make another window.
    setObjectName(QStringLiteral("KeysAndColoursForm"));
    setWindowTitle(QStringLiteral("Keys and Colours"));
    KeysText = new QTextBrowser(this);
    KeysText->setObjectName(QStringLiteral("KeysText"));
    // The page is built once, when the dialog is made, and is not refreshed when it is shown
    // again.
    KeysText->setHtml(KeysAndColoursHtml());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so it arrives as rejected. Rejecting hides the dialog
    // without deleting it, which leaves it ready for the next call.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(KeysText);
    layout->addWidget(buttons);
    resize(640, 620);
}

// Keeps one dialog per parent window, and the parent owns it. The parent must not be null, since
// its children are searched first.
TKeysAndColoursForm* ShowKeysAndColours(QWidget* parent)
{
    auto* form = parent->findChild<TKeysAndColoursForm*>(QStringLiteral("KeysAndColoursForm"),
                                                         Qt::FindDirectChildrenOnly);
    if (!form) {
        form = new TKeysAndColoursForm(parent);
        // Closing the main window ends the program even while it is open.
        form->setAttribute(Qt::WA_QuitOnClose, false);
    }
    // For a dialog that is already open but covered, show changes nothing; raise and
    // activateWindow bring it to the front and ask for the keyboard.
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}
