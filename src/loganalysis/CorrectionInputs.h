// CorrectionInputs: where the fuel corrections read the mixture (the AFR
// column or a math channel: a second sensor, one read with an offset) and
// which samples a tuner's filter keeps, made into the settings the sample
// filter takes for logs that carry their channels. Widget-free; the
// corrections' preview and ostrel-cli both use it.
#pragma once

#include "logs/SampleFilter.h"

#include <QString>

#include <vector>

struct CorrectionInputs {
    QString afr = QStringLiteral("AFR");  // a column's short name or a channel's name
    QString filter;                       // an expression; empty keeps every sample
    bool operator==(const CorrectionInputs&) const = default;
};

// The name of the channel a filter is made into; it comes after the
// tuner's channels.
inline const QString kFilterChannel = QStringLiteral("(filter)");

// Sets settings->afrColumn and keepColumn for logs (their channels made
// already): the filter, which may use those channels, is made into each
// log as the channel kFilterChannel (in place of an earlier one). False
// with *error ("Mixture from ...: ...", "Filter at 4: ...") and settings
// unchanged; a log may then keep a filter channel of its own that nothing
// reads.
bool ApplyCorrectionInputs(const std::vector<LogData*>& logs, const CorrectionInputs& inputs,
                           CorrectionSettings* settings, QString* error);
