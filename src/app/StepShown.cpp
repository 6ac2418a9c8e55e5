/*
 * Builds the sentence from the image comparison's count: a single difference is spelled out with
 * both values, several give only the step's name.
 */
#include "app/StepShown.h"

QString StepShownText(bool undone, const QString& stepName, const ImageComparison& changed)
{
    const QString done = undone ? QStringLiteral("Undone: ") : QStringLiteral("Redone: ");
    if (changed.Count() == 1) {
        const ImageDifference& d = changed.differences.front();
        const QString name = d.kind == ImageDifference::Kind::MapCell
                                 ? d.group + QStringLiteral(" ") + d.name
                                 : d.name;
        return done + name + QStringLiteral(": ") + d.before + QStringLiteral(" → ") + d.after;
    }
    // Without this case a step that altered nothing would read like one that did.
    if (changed.Count() == 0)
        return done + stepName + QStringLiteral(" (nothing changed)");
    return done + stepName;
}
