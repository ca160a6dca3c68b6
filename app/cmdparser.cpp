/*
 * Turns the program's arguments into one request and a set of typed start values. The constructor
 * registers the options, read() parses the arguments and refuses combinations that cannot be used,
 * and the accessors then convert the stored text afresh on each call. They rely on the parsed
 * state of the base class, so read() has to come first.
 */
#include "app/cmdparser.h"

CmdParser::CmdParser()
    : winposOption(QStringLiteral("winpos"),
                   tr("Место и размер окна при запуске, например 0,0,1000,1000"),
                   QStringLiteral("x,y,w,h"))
    , dbpathOption(QStringLiteral("dbpath"), tr("Сразу открыть (или создать) эту базу"), tr("файл"))
    , mapposOption(QStringLiteral("mappos"),
                   tr("Центрировать карту на точке мира, например 40000,40000"),
                   QStringLiteral("x,y"))
    , maplevelOption(QStringLiteral("maplevel"), tr("Переключиться на этот уровень карты"),
                     tr("уровень"))
    , portOption(QStringLiteral("port"),
                 tr("Порт сервера для скриптов бота (по умолчанию 6661, 0: выбирает система)"),
                 tr("порт"))
    , listenOption(QStringLiteral("listen"),
                   tr("Адрес сервера для скриптов бота (по умолчанию только 127.0.0.1 и ::1)"),
                   tr("адрес"))
    , helpOption({QStringLiteral("h"), QStringLiteral("help")}, tr("Показать эту справку"))
    , versionOption(QStringLiteral("version"), tr("Показать версию программы"))
{
    setApplicationDescription(tr("Редактор gps баз (графов маршрутов) для скриптов бота"));
    addOption(winposOption);
    addOption(dbpathOption);
    addOption(mapposOption);
    addOption(maplevelOption);
    addOption(portOption);
    addOption(listenOption);
    addOption(helpOption);
    addOption(versionOption);
    addPositionalArgument(QStringLiteral("file"), tr("База, которую открыть (как --dbpath)"),
                          QStringLiteral("[file]"));
}

CmdParser::Request CmdParser::read(const QStringList& arguments)
{
    // Cleared first, because errorText() prefers this message and one left from an earlier call
    // would hide the toolkit's parse error.
    m_valueError.clear();
    if (!parse(arguments))
        return Request::Error;
    // Help and version win over the checks below, so "--help a b" still gives Help; an option the
    // parser does not know has already ended in Error.
    if (isSet(helpOption))
        return Request::Help;
    if (isSet(versionOption))
        return Request::Version;
    if (positionalArguments().size() > 1) {
        m_valueError = tr("Можно открыть только одну базу, а названо %1: %2")
                           .arg(positionalArguments().size())
                           .arg(positionalArguments().join(QStringLiteral(", ")));
        return Request::Error;
    }
    // databasePath() prefers the option, so without this check the plain file would be dropped
    // silently.
    if (isSet(dbpathOption) && !positionalArguments().isEmpty()) {
        m_valueError = tr("База названа дважды: --dbpath %1 и %2")
                           .arg(value(dbpathOption), positionalArguments().constFirst());
        return Request::Error;
    }
    // A null address also stands for an absent option, so only isSet() tells an unreadable value
    // apart; unchecked, it would pass for the loopback default.
    if (isSet(listenOption) && listenAddress().isNull()) {
        m_valueError = tr("--listen ждёт числовой IP-адрес, например 0.0.0.0 или ::, а не «%1»")
                           .arg(value(listenOption));
        return Request::Error;
    }
    return Request::Run;
}

QString CmdParser::errorText() const
{
    // An empty m_valueError means that parse() itself failed or that nothing is wrong, and the
    // toolkit's text covers both.
    return m_valueError.isEmpty() ? QCommandLineParser::errorText() : m_valueError;
}

QString CmdParser::errorMessage() const
{
    return QStringLiteral("marlwick: ") + errorText() + QLatin1Char('\n')
           + tr("Список параметров: marlwick --help") + QLatin1Char('\n');
}

QString CmdParser::versionText()
{
    // The two literals are joined at compile time, so MARLWICK_VERSION must be a quoted string.
    return QStringLiteral("marlwick " MARLWICK_VERSION);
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
    if (isSet(dbpathOption))
        return value(dbpathOption).remove(QLatin1Char('"'));
    // A file manager passes the file's exact name, quotes and all.
    const QStringList files = positionalArguments();
    // An empty plain argument counts as no file.
    if (!files.isEmpty() && !files.constFirst().isEmpty())
        return files.constFirst();
    return std::nullopt;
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
    // The cast keeps the low 16 bits: 65537 becomes 1 and 40000 becomes -25536.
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
