#include "platform/core/IEEEMath.h"

#include <cstring>

float HexToSingle(const QString &hex)
{
    bool ok = hex.size() == 8;
    std::uint32_t bits = 0;
    // A sign or blank inside the eight characters would pass toUInt; only hex digits do here.
    for (int i = 0; ok && i < hex.size(); ++i) {
        const int d = QStringView(hex).mid(i, 1).toInt(&ok, 16);
        ok = ok && hex[i] != QLatin1Char('+') && hex[i] != QLatin1Char('-');
        bits = (bits << 4) | std::uint32_t(d);
    }
    if (!ok)
        throw EIEEEMath(QStringLiteral("Invalid hex string for HexToSingle"));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString RegistersToHex(std::uint16_t high, std::uint16_t low)
{
    return QStringLiteral("%1%2").arg(high, 4, 16, QLatin1Char('0')).arg(low, 4, 16, QLatin1Char('0')).toUpper();
}
