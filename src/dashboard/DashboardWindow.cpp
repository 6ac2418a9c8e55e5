/*
 * Builds the window around a DashboardView, which holds the layout shown; the panel keeps no copy
 * of it. An edit in the panel goes through SelectedEdited() or AddClick() to the view, and the
 * view's change callback comes back through ShowSelected(), which refills the panel, and then to
 * chosen_. layouts_ is what the list offers, filled by ReloadLayouts() from the built-in layouts
 * and the folder. Changes made in the view reach layouts_ when SaveLayout() has written the file
 * and scanned the folder again.
 */
#include "dashboard/DashboardWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// The order here is the order in the lists. Each item carries its GaugeType as data, so the order
// may change without changing what a choice means.
constexpr std::array<std::pair<GaugeType, const char*>, 6> kTypeCaptions{{
    {GaugeType::Dial, "Dial"},
    {GaugeType::HBar, "Horizontal bar"},
    {GaugeType::VBar, "Vertical bar"},
    {GaugeType::Digital, "Number"},
    {GaugeType::Graph, "Graph of the last seconds"},
    {GaugeType::Lamp, "Lamp"},
}};

// The range is set because a spin box's own default, 0 to 99.99, would cut negative limits and
// those of 100 and more. Values shown are rounded to one decimal.
QDoubleSpinBox* Number(QWidget* parent, const char* name)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(-100000, 100000);
    spin->setDecimals(1);
    return spin;
}

// A file name from a layout's name: letters, digits, blanks, - and _ only.
QString FileNameFor(const QString& name)
{
    // Each other character becomes a _, so "Street/Track" gives "Street_Track.json"; a name of
    // blanks only gives "dashboard.json".
    QString file;
    for (const QChar c : name)
        file += c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' ? c : u'_';
    file = file.trimmed();
    return (file.isEmpty() ? QStringLiteral("dashboard") : file) + QStringLiteral(".json");
}

}  // namespace

// Names the folder without creating it; SaveLayout() does that when there is something to write.
QString DashboardWindow::DashboardFolder()
{
    const QString env = qEnvironmentVariable("OSTREL_DASHBOARDS");
    if (!env.isEmpty())
        return env;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("dashboards"));
}

// The order matters: ReloadLayouts() uses both the list and the view, and the change callback must
// be set before the first ChooseLayout() so that the panel is filled by it. That first layout is
// chosen while chosen_ is still empty, so whoever calls SetLayoutChosen() afterwards has to fetch
// it from View().
DashboardWindow::DashboardWindow(QWidget* parent, QString folder)
    : QWidget(parent, Qt::Window), folder_(folder.isEmpty() ? DashboardFolder() : std::move(folder))
{
    setObjectName(QStringLiteral("DashboardWindow"));
    setWindowTitle(QStringLiteral("Dashboard"));
    LayoutChoice = new QComboBox(this);
    LayoutChoice->setObjectName(QStringLiteral("LayoutChoice"));
    LayoutChoice->setToolTip(
        QStringLiteral("The layouts that come with the program, and those saved in %1")
            .arg(QDir::toNativeSeparators(folder_)));
    EditButton = new QPushButton(QStringLiteral("Edit"), this);
    EditButton->setObjectName(QStringLiteral("EditButton"));
    EditButton->setCheckable(true);
    EditButton->setToolTip(QStringLiteral(
        "Lay the gauges out: drag to move, drag the lower right corner to resize, Delete removes "
        "the selected gauge, Ctrl+Z takes a change back"));
    SaveButton = new QPushButton(QStringLiteral("Save"), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    SaveButton->setToolTip(QStringLiteral("Keep this layout under its name"));
    FullScreenButton = new QPushButton(QStringLiteral("Full Screen (F9)"), this);
    FullScreenButton->setObjectName(QStringLiteral("FullScreenButton"));
    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setWordWrap(true);

    view_ = new DashboardView(this);
    view_->setObjectName(QStringLiteral("DashboardView"));
    view_->setMinimumSize(320, 200);
    BuildDesigner();
    Designer->hide();

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Layout:"), this));
    bar->addWidget(LayoutChoice, 1);
    bar->addWidget(EditButton);
    bar->addWidget(SaveButton);
    bar->addWidget(FullScreenButton);
    auto* body = new QHBoxLayout;
    body->addWidget(view_, 1);
    body->addWidget(Designer);
    auto* page = new QVBoxLayout(this);
    page->addLayout(bar);
    page->addWidget(Message);
    page->addLayout(body, 1);
    resize(900, 520);

    // activated comes from the user's choice alone, not from setCurrentIndex(), so refilling the
    // list in ReloadLayouts() neither loads a layout nor changes the remembered name.
    connect(LayoutChoice, &QComboBox::activated, this, [this](int i) {
        if (ChooseLayout(LayoutChoice->itemText(i)))
            QSettings().setValue(QStringLiteral("DashboardLayout"), LayoutChoice->itemText(i));
    });
    connect(EditButton, &QPushButton::toggled, this, [this](bool on) {
        view_->SetEditing(on);
        Designer->setVisible(on);
    });
    connect(SaveButton, &QPushButton::clicked, this, [this] {
        const QString error = SaveLayout();
        Message->setText(
            error.isEmpty() ? QStringLiteral("Saved as \"%1\"").arg(view_->Layout().name) : error);
    });
    connect(FullScreenButton, &QPushButton::clicked, this, &DashboardWindow::ToggleFullScreen);
    // The view also reports a mere change of selection, so chosen_ can be called with a layout
    // that is the same as before.
    view_->SetChanged([this] {
        ShowSelected();
        if (chosen_)
            chosen_(view_->Layout());
    });
    ReloadLayouts();
    // The layout chosen last time, else the strip that comes with the program.
    const QString last = QSettings().value(QStringLiteral("DashboardLayout")).toString();
    // The remembered layout may have been deleted or renamed since. The strip's name is found in
    // any case, as the built-in one or as the saved one that took its place.
    if (last.isEmpty() || !ChooseLayout(last))
        ChooseLayout(TuningStripLayout().name);
}

// The fields of the selected gauge all lead to SelectedEdited(), which reads the whole panel at
// once; a new field needs a line there, one in ShowSelected() and a connection below.
void DashboardWindow::BuildDesigner()
{
    Designer = new QGroupBox(QStringLiteral("Design"), this);
    Designer->setObjectName(QStringLiteral("Designer"));
    Designer->setFixedWidth(260);
    auto* form = new QFormLayout(Designer);
    LayoutName = new QLineEdit(Designer);
    LayoutName->setObjectName(QStringLiteral("LayoutName"));
    form->addRow(QStringLiteral("Name"), LayoutName);
    NewChannel = new QComboBox(Designer);
    NewChannel->setObjectName(QStringLiteral("NewChannel"));
    // The item's text is the key by which AddClick() finds the channel again.
    for (const LiveChannel& c : LiveChannels()) NewChannel->addItem(QString::fromUtf8(c.name));
    NewType = new QComboBox(Designer);
    NewType->setObjectName(QStringLiteral("NewType"));
    GaugeTypeChoice = new QComboBox(Designer);
    GaugeTypeChoice->setObjectName(QStringLiteral("GaugeTypeChoice"));
    for (const auto& [type, caption] : kTypeCaptions) {
        NewType->addItem(QString::fromLatin1(caption), static_cast<int>(type));
        GaugeTypeChoice->addItem(QString::fromLatin1(caption), static_cast<int>(type));
    }
    NewType->setCurrentIndex(NewType->findData(static_cast<int>(GaugeType::Digital)));
    AddButton = new QPushButton(QStringLiteral("Add"), Designer);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    form->addRow(QStringLiteral("New gauge"), NewChannel);
    form->addRow(QStringLiteral("As"), NewType);
    form->addRow(AddButton);
    auto* selected = new QLabel(QStringLiteral("Selected gauge"), Designer);
    QFont bold = selected->font();
    bold.setBold(true);
    selected->setFont(bold);
    form->addRow(selected);
    form->addRow(QStringLiteral("Type"), GaugeTypeChoice);
    RangeMin = Number(Designer, "RangeMin");
    RangeMax = Number(Designer, "RangeMax");
    form->addRow(QStringLiteral("From"), RangeMin);
    form->addRow(QStringLiteral("To"), RangeMax);
    WarningOn = new QCheckBox(QStringLiteral("Warning zone"), Designer);
    WarningOn->setObjectName(QStringLiteral("WarningOn"));
    WarningFrom = Number(Designer, "WarningFrom");
    WarningTo = Number(Designer, "WarningTo");
    form->addRow(WarningOn);
    form->addRow(QStringLiteral("  from"), WarningFrom);
    form->addRow(QStringLiteral("  to"), WarningTo);
    DangerOn = new QCheckBox(QStringLiteral("Danger zone"), Designer);
    DangerOn->setObjectName(QStringLiteral("DangerOn"));
    DangerFrom = Number(Designer, "DangerFrom");
    DangerTo = Number(Designer, "DangerTo");
    form->addRow(DangerOn);
    form->addRow(QStringLiteral("  from"), DangerFrom);
    form->addRow(QStringLiteral("  to"), DangerTo);
    Flash = new QCheckBox(QStringLiteral("Danger blinks"), Designer);
    Flash->setObjectName(QStringLiteral("Flash"));
    form->addRow(Flash);
    DeleteButton = new QPushButton(QStringLiteral("Delete"), Designer);
    DeleteButton->setObjectName(QStringLiteral("DeleteButton"));
    UndoButton = new QPushButton(QStringLiteral("Undo"), Designer);
    UndoButton->setObjectName(QStringLiteral("UndoButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DeleteButton);
    buttons->addWidget(UndoButton);
    form->addRow(buttons);

    connect(AddButton, &QPushButton::clicked, this, &DashboardWindow::AddClick);
    connect(DeleteButton, &QPushButton::clicked, this, [this] { view_->DeleteSelected(); });
    connect(UndoButton, &QPushButton::clicked, this, [this] { view_->Undo(); });
    // Comes on Enter and also when the field loses the focus, so a blank or unchanged name must do
    // nothing. Renaming goes through SetLayout(), which empties the undo steps: a rename cannot be
    // taken back, nor can the changes before it.
    connect(LayoutName, &QLineEdit::editingFinished, this, [this] {
        DashboardLayout l = view_->Layout();
        if (LayoutName->text().trimmed().isEmpty() || l.name == LayoutName->text().trimmed())
            return;
        l.name = LayoutName->text().trimmed();
        // Read before SetLayout(), which clears the selection. The selection is put back last,
        // since SetEditing(false) would clear it again.
        const int selected = view_->Selected();
        const bool editing = view_->Editing();
        view_->SetLayout(l);
        view_->SetEditing(editing);
        view_->Select(selected);
    });
    connect(GaugeTypeChoice, &QComboBox::activated, this, [this] { SelectedEdited(); });
    // editingFinished rather than valueChanged: a number typed digit by digit is one edit and one
    // undo step.
    for (QDoubleSpinBox* spin : {RangeMin, RangeMax, WarningFrom, WarningTo, DangerFrom, DangerTo})
        connect(spin, &QDoubleSpinBox::editingFinished, this, [this] { SelectedEdited(); });
    // toggled also comes when the program sets a box; showing_ keeps those calls from counting as
    // edits.
    for (QCheckBox* box : {WarningOn, DangerOn, Flash})
        connect(box, &QCheckBox::toggled, this, [this] { SelectedEdited(); });
}

// Makes the gauge at (0, 0) first, because its default size decides where it finds room. On a full
// grid FreePlace() gives (0, 0) again and the gauge lies over those already there, to be dragged
// away.
void DashboardWindow::AddClick()
{
    const LiveChannel* channel = FindChannel(NewChannel->currentText());
    if (!channel)
        return;
    GaugeConfig g =
        DefaultGauge(*channel, static_cast<GaugeType>(NewType->currentData().toInt()), 0, 0);
    const QPoint place = view_->FreePlace(g.w, g.h);
    g.x = place.x();
    g.y = place.y();
    view_->AddGauge(g);
}

// Fills the panel from the view. Without showing_, the first box that changes would call
// SelectedEdited() while later fields still hold the previous gauge's numbers, and these would be
// written into the newly selected gauge. With nothing selected the fields keep their last
// contents, disabled.
void DashboardWindow::ShowSelected()
{
    showing_ = true;
    const int i = view_->Selected();
    const bool any = i >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{GaugeTypeChoice, RangeMin, RangeMax,
                                                      WarningOn, WarningFrom, WarningTo, DangerOn,
                                                      DangerFrom, DangerTo, Flash, DeleteButton})
        w->setEnabled(any);
    UndoButton->setEnabled(view_->CanUndo());
    LayoutName->setText(view_->Layout().name);
    if (any) {
        const GaugeConfig& g = view_->Layout().gauges[i];
        GaugeTypeChoice->setCurrentIndex(GaugeTypeChoice->findData(static_cast<int>(g.type)));
        RangeMin->setValue(g.min);
        RangeMax->setValue(g.max);
        WarningOn->setChecked(g.warning.has_value());
        // Without a zone its fields get limits that are valid as soon as the box is ticked. For a
        // range of 0 to 8000, warning starts as 0 to 8000 and danger as 8000 to 8000, to be
        // narrowed or widened from there.
        WarningFrom->setValue(g.warning ? g.warning->from : g.min);
        WarningTo->setValue(g.warning ? g.warning->to : g.max);
        DangerOn->setChecked(g.danger.has_value());
        DangerFrom->setValue(g.danger ? g.danger->from : g.max);
        DangerTo->setValue(g.danger ? g.danger->to : g.max);
        Flash->setChecked(g.flash);
    }
    showing_ = false;
}

// Starts from a copy of the selected gauge, so what the panel does not show, such as its channel
// and cells, stays as it is. ReplaceGauge() then keeps the undo step and reports back, which
// refills the panel.
void DashboardWindow::SelectedEdited()
{
    const int i = view_->Selected();
    if (showing_ || i < 0)
        return;
    GaugeConfig g = view_->Layout().gauges[i];
    g.type = static_cast<GaugeType>(GaugeTypeChoice->currentData().toInt());
    // The limits are taken as a pair, once they are in order. Going from 0-100 to 200-300, the 200
    // typed first is above 100 and is left in its field; typing 300 then makes both valid and both
    // are taken.
    if (RangeMin->value() < RangeMax->value()) {
        g.min = RangeMin->value();
        g.max = RangeMax->value();
    }
    // Equal limits are a zone of one value. An unticked box or a start above the end gives no zone
    // at all.
    const auto zone = [](QCheckBox* on, QDoubleSpinBox* from, QDoubleSpinBox* to) {
        return on->isChecked() && from->value() <= to->value()
                   ? std::optional<ZoneRange>(ZoneRange{from->value(), to->value()})
                   : std::nullopt;
    };
    g.warning = zone(WarningOn, WarningFrom, WarningTo);
    g.danger = zone(DangerOn, DangerFrom, DangerTo);
    g.flash = Flash->isChecked();
    view_->ReplaceGauge(i, g);
}

// Scans the folder and refills the list, but leaves the view alone; to show a layout read again,
// ChooseLayout() must follow. A missing folder simply yields no files.
void DashboardWindow::ReloadLayouts()
{
    // The built-in layouts come first so that a file can replace one in its place. Files are taken
    // in order of file name, so of two with the same layout name the later one counts.
    layouts_ = {TuningStripLayout(), RoadDashboardLayout()};
    problems_.clear();
    const QDir dir(folder_);
    for (const QFileInfo& file :
         dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile f(file.filePath());
        // A layout is a small file; anything larger is no layout of ours.
        if (file.size() > 1024 * 1024 || !f.open(QIODevice::ReadOnly)) {
            problems_ << QStringLiteral("%1: not read").arg(file.fileName());
            continue;
        }
        const LayoutLoad load = ParseLayout(f.readAll());
        // These lines are reported for a layout that did load, too: it may have lost a gauge or
        // had a value put right.
        for (const QString& line : load.skipped)
            problems_ << QStringLiteral("%1: %2").arg(file.fileName(), line);
        if (!load.layout) {
            problems_ << QStringLiteral("%1: %2").arg(file.fileName(), load.error);
            continue;
        }
        // A saved layout of a built-in's name takes its place.
        const auto same =
            std::find_if(layouts_.begin(), layouts_.end(),
                         [&](const DashboardLayout& l) { return l.name == load.layout->name; });
        if (same != layouts_.end())
            *same = *load.layout;
        else
            layouts_.push_back(*load.layout);
    }
    // Clearing the list loses its current item, so the name on show is looked up again; findText()
    // gives -1 for a name no longer there, which becomes the first entry.
    const QString current = view_->Layout().name;
    LayoutChoice->clear();
    for (const DashboardLayout& l : layouts_) LayoutChoice->addItem(l.name);
    LayoutChoice->setCurrentIndex(std::max(0, LayoutChoice->findText(current)));
    Message->setText(problems_.isEmpty()
                         ? QString()
                         : QStringLiteral("Skipped: ") + problems_.join(QStringLiteral("; ")));
    Message->setVisible(!problems_.isEmpty());
}

// Hands the view a fresh copy from layouts_, so changes not yet saved and the undo steps of the
// layout shown are dropped. Edit mode is carried over.
bool DashboardWindow::ChooseLayout(const QString& name)
{
    for (const DashboardLayout& l : layouts_) {
        if (l.name != name)
            continue;
        const bool editing = view_->Editing();
        view_->SetLayout(l);
        view_->SetEditing(editing);
        // name may refer to the view's own layout, as it does from SaveLayout(); SetLayout() has
        // overwritten it by now, but with an equal text.
        LayoutChoice->setCurrentIndex(LayoutChoice->findText(name));
        return true;
    }
    return false;
}

// Writes the layout, then scans and chooses it again, so the view shows what the file holds. The
// file follows from the name: saving after a rename normally makes a new file and leaves the old
// one in the list.
QString DashboardWindow::SaveLayout()
{
    if (!QDir().mkpath(folder_))
        return QStringLiteral("Cannot create the folder \"%1\"")
            .arg(QDir::toNativeSeparators(folder_));
    const DashboardLayout& layout = view_->Layout();
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves the earlier layout whole.
    QSaveFile file(QDir(folder_).filePath(FileNameFor(layout.name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(LayoutJson(layout)) < 0 || !file.commit())
        return QStringLiteral("Cannot write \"%1\": %2")
            .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
    const bool editing = view_->Editing();
    // The scan must come first, as ChooseLayout() searches layouts_. layout stays valid during it
    // because the scan does not touch the view.
    ReloadLayouts();
    ChooseLayout(layout.name);
    view_->SetEditing(editing);
    return {};
}

void DashboardWindow::ToggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void DashboardWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F9) {
        ToggleFullScreen();
        return;
    }
    // Outside full screen, Esc is passed on like any other key.
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        showNormal();
        return;
    }
    QWidget::keyPressEvent(event);
}
