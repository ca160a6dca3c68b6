#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHostAddress>
#include <QPoint>
#include <QRect>

#include <optional>

// The editor's command line: five options that each take a value (window
// geometry, start database, start map position, start map level, bot server
// port) and the listen address of the bot server. No help or version option
// is declared, so those fail like any unknown option.
//
// The accessors turn the raw values into what Core applies; an option that is
// absent, or whose value has the wrong shape, gives no value.
class CmdParser : public QCommandLineParser
{
public:
    CmdParser();

    // --winpos x,y,w,h (or x.y.w.h): frame position and size of the window.
    std::optional<QRect> windowGeometry() const;
    // --dbpath: the path with every double quote removed.
    std::optional<QString> databasePath() const;
    // --mappos x,y: world point to centre the map on.
    std::optional<QPoint> mapPosition() const;
    // --maplevel n, cut to 16 bits.
    std::optional<qint16> mapLevel() const;
    // --port n, cut to 16 bits; 6661 without the option.
    quint16 port() const;
    // --listen ADDRESS; a null address (the default) means the loopback
    // addresses only.
    QHostAddress listenAddress() const;

    static constexpr quint16 defaultPort = 6661;

    const QCommandLineOption winposOption;
    const QCommandLineOption dbpathOption;
    const QCommandLineOption mapposOption;
    const QCommandLineOption maplevelOption;
    const QCommandLineOption portOption;
    const QCommandLineOption listenOption;
};
