#include "app/cmdparser.h"

namespace {

QCommandLineOption valueOption(const QString& name)
{
    return QCommandLineOption(name, QStringLiteral("ololo"), name);
}

} // namespace

CmdParser::CmdParser()
    : winposOption(valueOption(QStringLiteral("winpos")))
    , dbpathOption(valueOption(QStringLiteral("dbpath")))
    , mapposOption(valueOption(QStringLiteral("mappos")))
    , maplevelOption(valueOption(QStringLiteral("maplevel")))
    , portOption(valueOption(QStringLiteral("port")))
    , listenOption(QStringLiteral("listen"),
                   QStringLiteral("Address the bot server listens on (default: loopback only)"),
                   QStringLiteral("address"))
{
    addOption(winposOption);
    addOption(dbpathOption);
    addOption(mapposOption);
    addOption(maplevelOption);
    addOption(portOption);
    addOption(listenOption);
}

std::optional<QRect> CmdParser::windowGeometry() const
{
    if (!isSet(winposOption))
        return std::nullopt;
    const QString text = value(winposOption);
    QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    // A part that is not a number reads as 0.
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

std::optional<QString> CmdParser::databasePath() const
{
    if (!isSet(dbpathOption))
        return std::nullopt;
    return value(dbpathOption).remove(QLatin1Char('"'));
}

std::optional<QPoint> CmdParser::mapPosition() const
{
    if (!isSet(mapposOption))
        return std::nullopt;
    const QStringList parts = value(mapposOption).split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    return QPoint(parts[0].toInt(), parts[1].toInt());
}

std::optional<qint16> CmdParser::mapLevel() const
{
    if (!isSet(maplevelOption))
        return std::nullopt;
    return static_cast<qint16>(value(maplevelOption).toInt());
}

quint16 CmdParser::port() const
{
    if (!isSet(portOption))
        return defaultPort;
    return static_cast<quint16>(value(portOption).toInt());
}

QHostAddress CmdParser::listenAddress() const
{
    if (!isSet(listenOption))
        return QHostAddress();
    return QHostAddress(value(listenOption));
}
