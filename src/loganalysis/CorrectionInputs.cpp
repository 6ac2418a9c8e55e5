/*
 * Finds one mixture column and one filter column that hold for a whole group of logs and puts
 * their indices into the settings. Each log is checked in turn against the one before, and its
 * filter, evaluated row by row, is appended to it as a channel of ones and zeros.
 */
#include "loganalysis/CorrectionInputs.h"

#include "loganalysis/Channels.h"

#include <algorithm>

bool ApplyCorrectionInputs(const std::vector<LogData*>& logs, const CorrectionInputs& inputs,
                           CorrectionSettings* settings, QString* error)
{
    int afr = -1, keep = -1;
    for (std::size_t n = 0; n < logs.size(); ++n) {
        LogData* log = logs[n];
        // Dropped before any lookup, so that neither the mixture name nor the new filter can refer
        // to the result of an earlier one.
        std::erase_if(log->channels, [](const LogChannel& c) { return c.name == kFilterChannel; });
        const int column = ColumnOfName(*log, inputs.afr);
        if (column < 0 || column == kLogTime) {
            *error = QStringLiteral("Mixture from \"%1\": no column or channel of that name in %2")
                         .arg(inputs.afr, log->name);
            return false;
        }
        // Every log reads the mixture from one place: the channels come
        // from one library, so a different place is a different channel.
        if (n > 0 && column != afr) {
            *error = QStringLiteral("Mixture from \"%1\": not the same channel in %2")
                         .arg(inputs.afr, log->name);
            return false;
        }
        afr = column;
        // A blank filter leaves keep at -1 for the whole group, as every log gets the same text.
        if (inputs.filter.trimmed().isEmpty())
            continue;
        ChannelSet set(*log);
        set.AddLogChannels();
        QString why;
        const std::vector<char> kept = set.Filter(inputs.filter, &why);
        if (!why.isEmpty()) {
            *error = QStringLiteral("Filter %1").arg(why);
            return false;
        }
        LogChannel channel{kFilterChannel, std::vector<float>(kept.size())};
        std::transform(kept.begin(), kept.end(), channel.values.begin(),
                       [](char k) { return k ? 1.0f : 0.0f; });
        log->channels.push_back(std::move(channel));
        // The settings hold one index for all logs: if the first log carries one channel and the
        // second two, their filter columns differ by one and this fails.
        if (n > 0 && keep != log->ColumnCount() - 1) {
            *error = QStringLiteral("Filter: %1 carries other channels than %2")
                         .arg(log->name, logs.front()->name);
            return false;
        }
        keep = log->ColumnCount() - 1;
    }
    // Reached only when every log has passed; with no logs, afr is still -1 and the AFR column is
    // taken.
    settings->afrColumn = afr < 0 ? kLogAfr : afr;
    settings->keepColumn = keep;
    error->clear();
    return true;
}
