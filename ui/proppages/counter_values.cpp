#include "ui/proppages/counter_values.h"

qint64 CounterValue(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return 0;
    constexpr qint64 kWrap = qint64{1} << 32;
    if (value < 0 && value >= -(kWrap / 2)) return value + kWrap;
    return value;
}
