#include "pages/SettingNames.h"

#include "pages/AnaloguePage.h"
#include "pages/General32.h"
#include "pages/PowerCutPage.h"
#include "pages/RoadSpeedPage.h"
#include "pages/SpecialOutputsPage.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A caption as it reads in a sentence: without the colon a label ends in, or
// the hint in parentheses some table captions carry.
QString Tidy(const char* caption)
{
    QString text = QString::fromUtf8(caption).trimmed();
    text.remove(QRegularExpression(QStringLiteral("\\s*\\(click[^)]*\\)$")));
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

template <class Page> QString FromPage(int k)
{
    for (const Binding<Page>& row : Page::Bindings())
        if (row.offset == k) {
            const QString caption = Tidy(row.caption);
            return caption.isEmpty() ? QString::fromLatin1(row.name) : caption;
        }
    // The check boxes of one flag byte: their captions together, since the
    // byte is the unit the history keeps.
    QStringList captions;
    for (const BitBinding<Page>& row : Page::BitBindings())
        if (row.offset == k) {
            const QString caption = Tidy(row.caption);
            const QString text = caption.isEmpty() ? QString::fromLatin1(row.name) : caption;
            if (!captions.contains(text))
                captions.push_back(text);
        }
    return captions.join(QStringLiteral(" / "));
}

}  // namespace

QString SettingNameAt(int k)
{
    for (QString name : {FromPage<PowerCutPage>(k), FromPage<AnaloguePage>(k),
                         FromPage<RoadSpeedPage>(k), FromPage<SpecialOutputsPage>(k)})
        if (!name.isEmpty())
            return name;
    for (const CorrectionTableKind& table : CorrectionTableKinds()) {
        if (k < table.imageOffset || k >= table.imageOffset + table.points * table.Width())
            continue;
        QString caption = Tidy(table.caption);
        if (caption.startsWith(QStringLiteral("Set ")))
            caption.remove(0, 4);
        return caption;
    }
    return {};
}
