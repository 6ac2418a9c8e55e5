#include "maps/TuningTab.h"

#include "link/ECUBridge.h"
#include "maps/AddSubUnit.h"
#include "maps/GraphicMapView.h"
#include "maps/MapLegend.h"
#include "maps/TextMapPanel.h"
#include "maps/TextMapView.h"
#include "mirror/BoundControls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The gauge strip above the views: one line of names and numbers.
constexpr int kGaugeStripHeight = 26;

// The graphic panel's height at start and the least it gets.
constexpr int kGraphicPanelHeight = 350;
constexpr int kStripWidth = 120;
constexpr int kLegendWidth = 230;

}  // namespace

TuningTab::TuningTab(BoundControls& bound, TBigECU& ecu, QWidget* parent)
    : QWidget(parent), mirror_(ecu.Mirror()), bound_(bound)
{
    setObjectName(QStringLiteral("MapSheet"));

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);

    // Above the splitter: the graphic panel and, beside it, the legend.
    GraphicMapArea = new QWidget(Splitter1);
    GraphicMapArea->setObjectName(QStringLiteral("GraphicMapArea"));
    GraphicMapPanel = new QWidget(GraphicMapArea);
    GraphicMapPanel->setObjectName(QStringLiteral("GraphicMapPanel"));
    GraphicMapPanel->setMinimumHeight(kGraphicPanelHeight);
    auto* strip = new QWidget(GraphicMapPanel);
    strip->setFixedWidth(kStripWidth);
    auto* mapLabel = new QLabel(QStringLiteral("MAP"), strip);
    FuelIgnitionChoice = new QComboBox(strip);
    FuelIgnitionChoice->setObjectName(QStringLiteral("FuelIgnitionChoice"));
    FuelIgnitionChoice->addItems(
        {MapName(Fuel1), MapName(Ignition1), MapName(Fuel2), MapName(Ignition2)});
    auto* maxLabel = new QLabel(QStringLiteral("Max Display RPM"), strip);
    MaxRPMChoice = new QComboBox(strip);
    MaxRPMChoice->setObjectName(QStringLiteral("MaxRPMChoice"));
    MaxRPMChoice->addItems({"4000", "5000", "6000", "7000", "8000", "9000", "10000", "11000",
                            "12000", "13000", "14000", "15000", "15500"});
    MaxRPMChoice->setCurrentIndex(MaxRPMChoice->findText(QStringLiteral("8000")));
    NullButton = new QPushButton(QStringLiteral("Go to map"), strip);
    NullButton->setObjectName(QStringLiteral("NullButton"));
    MapTrace = new QCheckBox(QStringLiteral("Map Trace"), strip);
    MapTrace->setObjectName(QStringLiteral("MapTrace"));
    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(4, 4, 4, 4);
    stripLayout->addWidget(mapLabel);
    stripLayout->addWidget(FuelIgnitionChoice);
    stripLayout->addWidget(maxLabel);
    stripLayout->addWidget(MaxRPMChoice);
    stripLayout->addWidget(NullButton);
    stripLayout->addWidget(MapTrace);
    stripLayout->addStretch();
    stripLayout_ = stripLayout;

    GraphicMap = new GraphicMapView(GraphicMapPanel);
    GraphicMap->setObjectName(QStringLiteral("GraphicMap"));
    // The surface is laid out on the whole panel, the strip included.
    GraphicMap->SetGeometryPanel(GraphicMapPanel);
    auto* panelLayout = new QHBoxLayout(GraphicMapPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(strip);
    panelLayout->addWidget(GraphicMap, 1);

    Legend = new MapLegend;
    LegendArea = new QScrollArea(GraphicMapArea);
    LegendArea->setObjectName(QStringLiteral("MapLegendArea"));
    LegendArea->setFrameShape(QFrame::NoFrame);
    LegendArea->setWidgetResizable(true);
    LegendArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LegendArea->setFocusPolicy(Qt::NoFocus);
    LegendArea->setWidget(Legend);
    LegendArea->setFixedWidth(kLegendWidth);
    auto* viewsLayout = new QHBoxLayout(GraphicMapArea);
    viewsLayout->setContentsMargins(0, 0, 0, 0);
    viewsLayout->setSpacing(0);
    // A panel at its tallest stays at the top.
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(GraphicMapPanel, 1);
    column->addStretch(0);
    viewsLayout->addLayout(column, 1);
    viewsLayout->addWidget(LegendArea);

    Panel2 = new TextMapPanel(state_, Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    TextMap = Panel2->TextMap;
    TextMap->SetSource(&mirror_, &state_, Fuel1);

    Splitter1->addWidget(GraphicMapArea);
    Splitter1->addWidget(Panel2);
    // A taller page goes to the surface (FitViews); the grid never gets more
    // than the whole grid.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Panel2->setMaximumHeight(Panel2->sizeHint().height());
    gridHeight_ = Panel2->maximumHeight();
    GraphicMapPanel->resize(GraphicMapPanel->width(), kGraphicPanelHeight);
    Splitter1->setSizes({kGraphicPanelHeight, gridHeight_});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(Splitter1);

    MapManipulation = new QMenu(this);
    MapManipulation->setObjectName(QStringLiteral("MapManipulation"));
    SelectAll1 = MapManipulation->addAction(QStringLiteral("Select All"));
    Interpolate1 = MapManipulation->addAction(QStringLiteral("Interpolate"));
    Markastuned1 = MapManipulation->addAction(QStringLiteral("Mark as tuned"));
    Markasuntuned2 = MapManipulation->addAction(QStringLiteral("Mark as untuned"));
    Add101 = MapManipulation->addAction(QStringLiteral("Add/Subtract percentage"));
    AddSubForm = new TAddSubForm(this);

    connect(FuelIgnitionChoice, &QComboBox::activated, this, &TuningTab::FuelIgnitionChoiceChange);
    connect(MaxRPMChoice, &QComboBox::activated, this, &TuningTab::MaxRPMChoiceChange);
    connect(NullButton, &QPushButton::clicked, this, &TuningTab::FocusMapEditor);
    connect(MapTrace, &QCheckBox::toggled, this, &TuningTab::MapTraceClick);
    connect(GraphicMap, &GraphicMapView::Pressed, this, &TuningTab::FocusMapEditor);
    connect(GraphicMap, &GraphicMapView::Resized, this, &TuningTab::DrawGraphicMap);
    connect(Panel2, &TextMapPanel::Scrolled, this, &TuningTab::DrawTextMap);
    connect(TextMap, &TextMapView::MouseDown, this, &TuningTab::TextMapMouseDown);
    connect(TextMap, &TextMapView::MouseMove, this, &TuningTab::TextMapMouseMove);
    connect(TextMap, &TextMapView::MouseUp, this, &TuningTab::TextMapMouseUp);
    connect(TextMap, &TextMapView::ContextMenu, this, &TuningTab::TextMapContextMenu);
    connect(SelectAll1, &QAction::triggered, this, &TuningTab::SelectAll1Click);
    connect(Interpolate1, &QAction::triggered, this, &TuningTab::Interpolate1Click);
    connect(Markastuned1, &QAction::triggered, this, &TuningTab::Markastuned1Click);
    connect(Markasuntuned2, &QAction::triggered, this, &TuningTab::Markasuntuned2Click);
    connect(Add101, &QAction::triggered, this, &TuningTab::Add101Click);
    connect(Splitter1, &QSplitter::splitterMoved, this, &TuningTab::Splitter1Moved);
    connect(qApp, &QApplication::focusChanged, this, &TuningTab::FocusChanged);
    qApp->installEventFilter(this);

    MapTraceClick();
}

TuningTab::~TuningTab()
{
    // The widget base class hides the page after this body has run, and the
    // keyboard moves on then; the page must not hear of it any more.
    disconnect(qApp, &QApplication::focusChanged, this, &TuningTab::FocusChanged);
    qApp->removeEventFilter(this);
    // The strip's widgets may call the page as they go; they go while it is
    // still the page, not with the widget base class.
    for (const QPointer<QWidget>& widget : strip_) delete widget.data();
}

void TuningTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitViews();
}

void TuningTab::FitViews()
{
    // The surface's size follows the panel's height until the panel is as
    // wide as the surface and its labels then need; a taller panel would
    // only push them out on the right.
    const int panelWidth = width() - LegendArea->width();
    const int graphicMost = std::max(kGraphicPanelHeight, MaxGraphicPanelHeight(panelWidth));
    GraphicMapPanel->setMaximumHeight(graphicMost);
    // The grid keeps the height the tuner gave it (at first the whole grid)
    // while the surface can have its least; the surface takes the rest, and
    // what a surface at its tallest leaves goes back to the grid.
    const int room = Splitter1->height() - Splitter1->handleWidth();
    const int gridMost = Panel2->maximumHeight();
    const int gridLeast = std::min(Panel2->minimumSizeHint().height(), gridMost);
    int grid = std::clamp(std::min(gridHeight_, room - kGraphicPanelHeight), gridLeast, gridMost);
    const int graphic = std::clamp(room - grid, kGraphicPanelHeight, graphicMost);
    grid = std::clamp(room - graphic, gridLeast, gridMost);
    Splitter1->setSizes({graphic, grid});
}

void TuningTab::Splitter1Moved()
{
    gridHeight_ = Panel2->height();
    RedrawMaps();
}

int TuningTab::MaxGraphicPanelHeight(int panelWidth)
{
    // The surface spans about its extent E less 100 pixels from the view's
    // left edge, and its labels some 65 more; the view starts past the
    // strip. E is 1.5 × the panel's height while the height bounds it.
    const int extent = panelWidth - kStripWidth - 65 + 100;
    return extent * 2 / 3;
}

QSize TuningTab::sizeHint() const
{
    const QSize grid = Panel2->sizeHint();
    // The gauge strip, when there is one, sits above both views.
    int strip = 0;
    for (const QPointer<QWidget>& w : strip_)
        if (w && w->parentWidget() == this)
            strip += w->height() + layout()->spacing();
    return {grid.width(), kGraphicPanelHeight + Splitter1->handleWidth() + grid.height() + strip};
}

int TuningTab::MapKind() const { return std::max(FuelIgnitionChoice->currentIndex(), 0); }

void TuningTab::ShowCell(int kind, MapSite site)
{
    if (!IsMapKind(kind))
        return;
    if (MapKind() != kind) {
        FuelIgnitionChoice->setCurrentIndex(kind);
        FuelIgnitionChoiceChange();
    }
    state_.DigitCount = -1;
    state_.Cursor = site;
    state_.Anchor = site;
    state_.SingleCell = true;
    KeepCursorVisible(state_, TextMap->width(), TextMap->height());
    FocusMapEditor();
    RedrawMaps();
}

void TuningTab::DrawGraphicMap()
{
    GraphicMap->DrawGraphicMap(Live(), state_, MapKind());
    Legend->SetMap(mirror_, MapKind());
    state_.LastDrawnCursor = state_.Cursor;
    drawnResponding_ = Live().Has(EcuResponding);
    drawnSelection_ = state_.GetSelection();
}

void TuningTab::DrawTextMap()
{
    // The RPM headers follow the step selector of the Analogue page.
    if (rpmStepSelector_) {
        const int n = rpmStepSelector_();
        const int step = n != 0 ? n : 500;
        if (step != state_.RpmStep) {
            state_.RpmStep = step;
            UpdateLastRpmSite();
        }
    }
    TextMap->SetKind(MapKind());
    TextMap->SetOverlay(overlaySource_ ? overlaySource_(MapKind()) : nullptr);
    TextMap->DrawTextMap();
    Panel2->SyncBars();
}

void TuningTab::SetGaugeStrip(QWidget* strip)
{
    strip->setParent(this);
    strip->setFixedHeight(kGaugeStripHeight);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, strip);
    strip_.emplace_back(strip);
}

void TuningTab::AddStripWidget(QWidget* widget)
{
    widget->setParent(stripLayout_->parentWidget());
    stripLayout_->insertWidget(stripLayout_->count() - 1, widget);
    strip_.emplace_back(widget);
}

void TuningTab::RedrawMaps()
{
    DrawTextMap();
    DrawGraphicMap();
}

void TuningTab::RefreshMapArea()
{
    // What the controls do while this shows what arrived is its echo.
    const EcuMirror::ShowScope showing(mirror_);
    bool fresh = false;
    for (int k = 0; k < kMapRegionBytes && !fresh; ++k) fresh = mirror_.State(k) == Fresh;
    const MapSite live = LiveQuad(Live(), state_.RpmStep);
    // A change of EcuResponding shows or hides the live position.
    const bool moved = live != state_.LiveSite || state_.Cursor != state_.LastDrawnCursor
                       || Live().Has(EcuResponding) != drawnResponding_;
    if (moved && !fresh) {
        state_.LiveSite = live;
        DrawGraphicMap();
    } else if (fresh) {
        state_.LiveSite = live;
        RedrawMaps();
    }
    mirror_.Shown(0, kMapRegionBytes);
}

void TuningTab::SetLiveSource(const EcuMirror* source)
{
    liveSource_ = source;
    RefreshMapArea();
}

void TuningTab::MarkTrace()
{
    if (!MapTrace->isChecked())
        return;
    const int r = TraceRpmSite(Live().Live.Rpm, state_.RpmStep);
    const int l = CurrentLoadSite(Live(), MapKind());
    if (r < 0 || r > 31 || l < 0 || l > 15)
        return;
    state_.TraceMarks[r * kLoadSites + l] = 1;
    const int c = r - state_.FirstRpmSite;
    const int b = l - state_.FirstLoadSite;
    if (c >= 0 && c <= 31 && b >= 0 && b <= 15) {
        TextMap->SetKind(MapKind());
        TextMap->DrawTextCell(c, b);
    }
}

void TuningTab::FocusMapEditor()
{
    // Visible means the main window is shown and this page is in front.
    if (!isVisible())
        return;
    // The keyboard goes to the window itself, where no control acts on keys
    // and the key router hands them to the map editor; the disabled "Go to
    // map" button shows that the map holds the keyboard.
    NullButton->setEnabled(true);
    window()->setFocus(Qt::OtherFocusReason);
    NullButton->setEnabled(false);
    state_.MapFocus = true;
}

void TuningTab::ReleaseMapFocus()
{
    NullButton->setEnabled(true);
    state_.MapFocus = false;
}

void TuningTab::FocusChanged(QWidget* old, QWidget* now)
{
    // The keyboard went to a control that takes its own keys. The menu bar
    // holds it only while a menu is browsed and then hands it back.
    if (now && now->window() == window() && !IsMapKeyTarget(now) && !qobject_cast<QMenuBar*>(now)
        && state_.MapFocus)
        ReleaseMapFocus();
}

void TuningTab::FuelIgn1Click()
{
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            if (tabs->indexOf(this) >= 0)
                tabs->setCurrentWidget(this);
            break;
        }
    }
    if (state_.MapFocus) {
        FuelIgnitionChoice->setCurrentIndex((MapKind() + 1) % 4);
        FuelIgnitionChoiceChange();
    } else {
        FocusMapEditor();
        DrawGraphicMap();
        DrawTextMap();
    }
}

void TuningTab::FuelIgnitionChoiceChange()
{
    // Digits typed for one map are never committed into another, where they
    // would be read with that map's rules.
    state_.DigitCount = -1;
    FocusMapEditor();
    DrawGraphicMap();
    DrawTextMap();
    const bool fuel = !IsIgnitionMap(MapKind());
    Markastuned1->setEnabled(fuel);
    Markasuntuned2->setEnabled(fuel);
}

void TuningTab::UpdateLastRpmSite()
{
    const int rpm = MaxRPMChoice->currentText().toInt();
    state_.LastRpmSite = std::min(rpm / (state_.RpmStep > 0 ? state_.RpmStep : 500), 31);
}

void TuningTab::MaxRPMChoiceChange()
{
    UpdateLastRpmSite();
    FocusMapEditor();
    DrawGraphicMap();
}

void TuningTab::MAPRPMStepChange(int step)
{
    bound_.PutValue(kRpmStepOffset, step, true);
    state_.RpmStep = step;
    MaxRPMChoiceChange();
    RedrawMaps();
}

void TuningTab::SetRpmStep(int step)
{
    state_.RpmStep = ValidRpmStep(step);
    // The graphic keeps showing up to the chosen "Max Display RPM".
    UpdateLastRpmSite();
}

void TuningTab::MapTraceClick()
{
    FocusMapEditor();
    state_.TraceMarks.fill(0);
    DrawTextMap();
}

void TuningTab::AddMapKeyControl(QWidget* control) { mapKeyControls_.emplace_back(control); }

bool TuningTab::IsNamedControl(const QWidget* w) const
{
    if (w == FuelIgnitionChoice || w == MaxRPMChoice || w == NullButton)
        return true;
    for (const QPointer<QWidget>& c : mapKeyControls_)
        if (c == w)
            return true;
    return false;
}

bool TuningTab::IsMapKeyTarget(const QWidget* w) const
{
    return w == window() || w == this || w == TextMap || w == GraphicMap || IsNamedControl(w);
}

bool TuningTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!IsMapKeyTarget(w))
        return false;
    // A key that a focused control left unhandled travels up to the window;
    // it was typed into that control, not into the map.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != w)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    if (key->key() == Qt::Key_Menu) {
        // The menu key opens the map operations at the cursor cell.
        const QRect cell = TextMapView::CellRect(state_.Cursor.rpm - state_.FirstRpmSite,
                                                 state_.Cursor.load - state_.FirstLoadSite);
        MapManipulation->popup(TextMap->mapToGlobal(cell.center()));
        return true;
    }
    const MapKeyEffect e = MapKeyDown(MapKeyCode(key->key(), key->text()), key->modifiers());
    return e.handled || IsNamedControl(w);
}

MapKeyEffect TuningTab::MapKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const MapKeyEffect e = ::MapKeyDown(mirror_, state_, MapKind(), key, modifiers,
                                        TextMap->width(), TextMap->height());
    if (e.all) {
        RedrawMaps();
        return e;
    }
    // The surface shows the selection too; keep it in step with the grid.
    if (e.graphic || state_.GetSelection() != drawnSelection_)
        DrawGraphicMap();
    if (e.grid)
        DrawTextMap();
    return e;
}

void TuningTab::TextMapMouseDown(QPoint pos, Qt::MouseButton button,
                                 Qt::KeyboardModifiers modifiers)
{
    FocusMapEditor();
    if (button != Qt::LeftButton && !state_.SingleCell)
        return;
    state_.Dragging = true;
    state_.DigitCount = -1;
    // Shift+click extends the selection from its anchor, as in any grid.
    if (button == Qt::LeftButton && (modifiers & Qt::ShiftModifier)) {
        state_.Cursor = TextCellAt(state_, pos.x(), pos.y());
        state_.SingleCell = state_.Cursor == state_.Anchor;
        ShowTextMapState();
        return;
    }
    state_.SingleCell = true;
    state_.Cursor = state_.Anchor = TextCellAt(state_, pos.x(), pos.y());
    ShowTextMapState();
}

void TuningTab::TextMapMouseMove(QPoint pos)
{
    if (!state_.Dragging)
        return;
    const MapSite cell = TextCellAt(state_, pos.x(), pos.y());
    if (cell == state_.Cursor)
        return;
    state_.Cursor = cell;
    state_.SingleCell = state_.Cursor == state_.Anchor;
    ShowTextMapState();
}

void TuningTab::TextMapMouseUp(QPoint pos, Qt::MouseButton button)
{
    state_.Dragging = false;
    if (button != Qt::LeftButton && !state_.SingleCell)
        return;
    state_.Cursor = TextCellAt(state_, pos.x(), pos.y());
    state_.SingleCell = state_.Cursor == state_.Anchor;
    ShowTextMapState();
}

void TuningTab::TextMapContextMenu(QPoint globalPos)
{
    // The menu takes the button release, so the drag ends here.
    state_.Dragging = false;
    MapManipulation->popup(globalPos);
}

void TuningTab::ShowTextMapState()
{
    DrawTextMap();
    DrawGraphicMap();
    RefreshMapArea();
}

void TuningTab::SelectAll1Click()
{
    state_.Cursor = {0, 0};
    state_.Anchor = {kRpmSites - 1, kLoadSites - 1};
    state_.SingleCell = false;
    ShowTextMapState();
}

void TuningTab::Interpolate1Click()
{
    InterpolateSelection(mirror_, MapKind(), GetSelection());
    ShowTextMapState();
}

void TuningTab::Markastuned1Click()
{
    MarkSelectionTuned(mirror_, MapKind(), GetSelection(), true);
    ShowTextMapState();
}

void TuningTab::Markasuntuned2Click()
{
    MarkSelectionTuned(mirror_, MapKind(), GetSelection(), false);
    ShowTextMapState();
}

void TuningTab::Add101Click()
{
    if (AddSubForm->exec() != QDialog::Accepted)
        return;
    const int amount = AddSubForm->Amount->value();
    if (amount == 0)
        return;
    ScaleSelection(1.0 + amount / 100.0);
    ShowTextMapState();
}

void TuningTab::ScaleSelection(double factor)
{
    ::ScaleSelection(mirror_, MapKind(), GetSelection(), factor);
}

void TuningTab::ConfirmAndCopy(MapCopy copy)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), MapCopyQuestion(copy),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Overwriting a whole map is not undone by a stray Enter.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    CopyMap(mirror_, copy);
    RedrawMaps();
}

void TuningTab::CopyFuel1Fuel21Click() { ConfirmAndCopy(MapCopy::Fuel1ToFuel2); }

void TuningTab::CopyIgnition1Ignition21Click() { ConfirmAndCopy(MapCopy::Ignition1ToIgnition2); }

void TuningTab::CopyFuel2Fuel11Click() { ConfirmAndCopy(MapCopy::Fuel2ToFuel1); }

void TuningTab::CopyIgnition2Ignition11Click() { ConfirmAndCopy(MapCopy::Ignition2ToIgnition1); }
