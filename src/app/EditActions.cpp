/*
 * Ties the two menu actions to the undo history and makes their keys win over a spin edit's own
 * undo. A triggered action runs the before hook, the history step and then the after hook, while
 * the history's Changed signal refreshes the captions. The key handling sits in a filter on the
 * whole application, so it also covers windows added later.
 */
#include "app/EditActions.h"

#include "mirror/EditHistory.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

EditActions::EditActions(EditHistory& history, QAction* undo, QAction* redo, QObject* parent)
    : QObject(parent), history_(history), undo_(undo), redo_(redo)
{
    connect(undo_, &QAction::triggered, this, &EditActions::Undo);
    connect(redo_, &QAction::triggered, this, &EditActions::Redo);
    connect(&history_, &EditHistory::Changed, this, &EditActions::UpdateTexts);
    qApp->installEventFilter(this);
    // Sets the captions and enabled states for the time before the first Changed signal.
    UpdateTexts();
}

EditActions::~EditActions() { qApp->removeEventFilter(this); }

void EditActions::AddWindow(QWidget* window)
{
    if (!window)
        return;
    window->addAction(undo_);
    window->addAction(redo_);
}

void EditActions::Undo()
{
    if (before_)
        before_(true);
    // The before hook may add a step, so the history is asked only after it. The after hook is
    // skipped when no step was taken.
    if (history_.Undo() && after_)
        after_(true);
}

void EditActions::Redo()
{
    if (before_)
        before_(false);
    if (history_.Redo() && after_)
        after_(false);
}

void EditActions::UpdateTexts()
{
    // A typed value becomes a step only when committed; Undo commits it
    // first, so the item stays usable while a spin edit holds a typed value.
    undo_->setEnabled(history_.CanUndo());
    redo_->setEnabled(history_.CanRedo());
    // A caption's "&" is text, not a mnemonic.
    auto text = [](const char* verb, const QString& name) {
        return name.isEmpty()
                   ? QString::fromLatin1(verb)
                   : QStringLiteral("%1 %2").arg(QLatin1String(verb),
                                                 QString(name).replace(u'&', QStringLiteral("&&")));
    };
    undo_->setText(text("Undo", history_.UndoName()));
    redo_->setText(text("Redo", history_.RedoName()));
}

bool EditActions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // The keyboard focus may be in the line edit inside a spin box, so the parent is tested too;
    // the cast of a null parent gives null.
    const bool inSpin =
        qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSpinBox*>(w->parentWidget());
    if (!inSpin)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    auto isOneOf = [&](const QAction* a) {
        for (const QKeySequence& s : a->shortcuts())
            if (s.matches(pressed) == QKeySequence::ExactMatch)
                return true;
        return false;
    };
    if (!isOneOf(undo_) && !isOneOf(redo_))
        return false;
    // Not overridden: the shortcut goes to the action.
    event->ignore();
    // Returning true keeps the event from the spin edit, which would otherwise accept it and
    // receive the key itself.
    return true;
}
