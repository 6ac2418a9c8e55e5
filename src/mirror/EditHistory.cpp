#include "mirror/EditHistory.h"

#include <QTimer>

#include <algorithm>

EditHistory::EditHistory(EcuMirror& mirror, QObject* parent) : QObject(parent), mirror_(mirror)
{
    mirror_.History = this;
}

EditHistory::~EditHistory()
{
    if (mirror_.History == this)
        mirror_.History = nullptr;
}

bool EditHistory::Recording() const { return paused_ == 0 && !replaying_; }

void EditHistory::OpenStep()
{
    if (open_)
        return;
    open_ = true;
    // One user action is everything done before control returns to the
    // event loop: a click, a key, a dialog's Apply.
    QTimer::singleShot(0, this, &EditHistory::CloseStep);
}

void EditHistory::Note(int k, int width, const EcuMirror::ByteSet* unread)
{
    for (int i = k; i < k + width; ++i) {
        if (!EcuMirror::InImage(i) || before_[i] >= 0)
            continue;
        // A Fresh byte holds what the ECU (or a file) just delivered; a
        // handler that touches it while a refresh shows it is echoing, not
        // editing.
        if (mirror_.IsEcho(i))
            continue;
        before_[i] = mirror_.Byte(i);
        // A byte still to be read holds what the mirror had before (another
        // ECU's value, or nothing): not a value to put back.
        beforeUnknown_[i] = mirror_.State(i) == ReadPending || (unread && unread->test(i));
        touched_.push_back(i);
    }
}

void EditHistory::RecordSetting(int k, int width, const QString& control)
{
    if (!Recording() || !EcuMirror::InImage(k, width))
        return;
    OpenStep();
    Note(k, width);
    parts_.push_back({Part::Setting, k, width, control});
}

void EditHistory::RecordMapCell(int k, int width, const QString& mapName)
{
    if (!Recording() || !EcuMirror::InImage(k, width))
        return;
    OpenStep();
    Note(k, width);
    parts_.push_back({Part::MapCell, k, width, mapName});
}

void EditHistory::RecordSource(const QString& source)
{
    if (!Recording())
        return;
    OpenStep();
    source_ = source;
}

void EditHistory::RecordImage(const QString& name, const EcuMirror::ByteSet* unread)
{
    if (!Recording())
        return;
    OpenStep();
    Note(0, kImageSize, unread);
    parts_.push_back({Part::Image, 0, kImageSize, name});
}

QString EditHistory::NameOf(const std::vector<Part>& parts) const
{
    auto changed = [&](int k, int width) {
        for (int i = k; i < k + width; ++i)
            if (before_[i] >= 0 && before_[i] != mirror_.Byte(i))
                return true;
        return false;
    };
    // A file replaced the image: that is what the step is, whatever else
    // the same action touched.
    for (const Part& p : parts)
        if (p.kind == Part::Image)
            return p.text;

    // One entry per setting name or per map, in the order first touched.
    struct Entry {
        QString text;  // a setting's name, or a map's name
        bool map;
        int cells;
    };
    std::vector<Entry> entries;
    std::vector<int> countedCells;
    for (const Part& p : parts) {
        if (!changed(p.k, p.width))
            continue;
        if (p.kind == Part::MapCell) {
            // Cells are counted once, however often the action stored them
            // (interpolation rewrites its corners).
            if (std::find(countedCells.begin(), countedCells.end(), p.k) != countedCells.end())
                continue;
            countedCells.push_back(p.k);
            auto e = std::find_if(entries.begin(), entries.end(),
                                  [&](const Entry& x) { return x.map && x.text == p.text; });
            if (e != entries.end())
                ++e->cells;
            else
                entries.push_back({p.text, true, 1});
            continue;
        }
        // A check box names itself, not every box that shares its byte.
        const std::uint8_t bits =
            p.width == 1 ? static_cast<std::uint8_t>(before_[p.k] ^ mirror_.Byte(p.k)) : 0xFF;
        QString text = p.text;
        if (text.isEmpty()) {
            // A setting a named store of the same action holds keeps that name.
            const auto named = std::find_if(parts.begin(), parts.end(), [&](const Part& q) {
                return q.kind == Part::Setting && q.k == p.k && !q.text.isEmpty();
            });
            if (named != parts.end())
                text = named->text;
            else if (settingName_)
                text = settingName_(p.k, bits);
        }
        if (text.isEmpty())
            text = QStringLiteral("setting at %1").arg(p.k);
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const Entry& x) { return !x.map && x.text == text; }))
            entries.push_back({text, false, 0});
    }
    if (entries.empty())
        return {};
    const Entry& first = entries.front();
    QString name = !first.map ? first.text
                   : first.cells == 1
                       ? QStringLiteral("%1: 1 cell").arg(first.text)
                       : QStringLiteral("%1: %2 cells").arg(first.text).arg(first.cells);
    if (entries.size() > 1)
        name += QStringLiteral(" and %1 more").arg(entries.size() - 1);
    return name;
}

void EditHistory::CloseStep()
{
    if (!open_)
        return;
    open_ = false;
    Step step;
    step.name = NameOf(parts_);
    if (!source_.isEmpty() && !step.name.isEmpty())
        step.name += QStringLiteral(" from ") + source_;
    source_.clear();
    // A setting or a cell is put back whole: undoing a word whose low byte
    // alone changed must not leave a high byte the ECU changed since.
    std::vector<bool> kept(kImageSize, false);
    std::vector<std::uint16_t> setting(kImageSize, 0);
    auto changed = [&](int i) { return before_[i] >= 0 && before_[i] != mirror_.Byte(i); };
    for (const Part& p : parts_) {
        if (p.kind == Part::Image) {
            // A file changes many settings; each changed register is kept
            // whole (16-bit settings lie on register boundaries).
            for (int i = 0; i < kImageSize; ++i) {
                if (changed(i) || changed(i ^ 1)) {
                    kept[i] = before_[i] >= 0;
                    setting[i] = static_cast<std::uint16_t>(i & ~1);
                }
            }
            continue;
        }
        bool any = false;
        for (int i = p.k; i < p.k + p.width && !any; ++i) any = changed(i);
        if (any) {
            for (int i = p.k; i < p.k + p.width; ++i) {
                kept[i] = before_[i] >= 0;
                setting[i] = static_cast<std::uint16_t>(p.k);
            }
        }
    }
    std::sort(touched_.begin(), touched_.end());
    for (int k : touched_) {
        if (kept[k])
            step.changes.push_back({static_cast<std::uint16_t>(k),
                                    static_cast<std::uint8_t>(before_[k]), mirror_.Byte(k),
                                    beforeUnknown_[k], setting[k]});
        before_[k] = -1;
        beforeUnknown_[k] = false;
    }
    touched_.clear();
    parts_.clear();
    if (step.changes.empty())
        return;
    undo_.push_back(std::move(step));
    while (static_cast<int>(undo_.size()) > kMaxSteps) undo_.pop_front();
    redo_.clear();
    emit Changed();
}

bool EditHistory::CanUndo() const { return !undo_.empty(); }
bool EditHistory::CanRedo() const { return !redo_.empty(); }
QString EditHistory::UndoName() const { return undo_.empty() ? QString() : undo_.back().name; }
QString EditHistory::RedoName() const { return redo_.empty() ? QString() : redo_.back().name; }
int EditHistory::UndoCount() const { return static_cast<int>(undo_.size()); }
int EditHistory::RedoCount() const { return static_cast<int>(redo_.size()); }

void EditHistory::Replay(Step& step, bool undo)
{
    // As a dialog stores: the bytes go in Fresh, so every control bound to
    // them takes the value (its change handler meets a Fresh byte and
    // stores nothing), and then WritePending, so the write pass sends them.
    // A byte whose earlier value was never read is not put back: the ECU
    // is asked for it again, and the tuner told how many settings that was.
    replaying_ = true;
    lastReplayed_.clear();
    std::vector<EcuMirror::PutBack> bytes;
    std::vector<int> readAgain;
    std::vector<std::uint16_t> settingsUnknown;
    for (const Change& c : step.changes) {
        lastReplayed_.push_back(c.k);
        if (undo && c.beforeUnknown) {
            readAgain.push_back(c.k);
            if (std::find(settingsUnknown.begin(), settingsUnknown.end(), c.setting)
                == settingsUnknown.end())
                settingsUnknown.push_back(c.setting);
            continue;
        }
        bytes.push_back({c.k, undo ? c.before : c.after});
    }
    lastUndoUnknown_ = static_cast<int>(settingsUnknown.size());
    mirror_.StoreReplayed(bytes, readAgain, showRestored_);
    replaying_ = false;
}

bool EditHistory::Undo()
{
    CloseStep();
    if (undo_.empty())
        return false;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    Replay(step, true);
    redo_.push_back(std::move(step));
    emit Changed();
    return true;
}

bool EditHistory::Redo()
{
    CloseStep();
    if (redo_.empty())
        return false;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    Replay(step, false);
    undo_.push_back(std::move(step));
    emit Changed();
    return true;
}

bool EditHistory::LastReplayedTouches(int first, int count) const
{
    return std::any_of(lastReplayed_.begin(), lastReplayed_.end(),
                       [&](int k) { return k >= first && k < first + count; });
}

void EditHistory::Clear()
{
    for (int k : touched_) before_[k] = -1;
    touched_.clear();
    parts_.clear();
    source_.clear();
    open_ = false;
    const bool had = !undo_.empty() || !redo_.empty();
    undo_.clear();
    redo_.clear();
    if (had)
        emit Changed();
}
