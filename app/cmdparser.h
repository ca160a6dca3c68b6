#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QPoint>
#include <QRect>

#include <optional>

// The editor's command line: five options that each take a value (window
// geometry, start database, start map position, start map level, bot server
// port), the listen address of the bot server, --help and --version, and
// one plain argument: a database to open, as --dbpath opens it. The
// option descriptions are taken in the interface language, so the toolkit's
// translator is installed before the parser is made.
//
// The accessors turn the raw values into what Core applies; an option that is
// absent, or whose value has the wrong shape, gives no value.
class CmdParser : public QCommandLineParser
{
    Q_DECLARE_TR_FUNCTIONS(CmdParser)

public:
    // What the command line asks for once it has been read.
    enum class Request { Run, Help, Version, Error };

    CmdParser();

    // Parses arguments (the program name first) and checks the values that
    // cannot be used; errorText() then says what is wrong.
    Request read(const QStringList& arguments);
    QString errorText() const;
    // The message printed for Request::Error: program name, the error and a
    // pointer to --help.
    QString errorMessage() const;
    // "marlwick 1.2.3", the version of the build.
    static QString versionText();

    // --winpos x,y,w,h (or x.y.w.h): frame position and size of the window.
    std::optional<QRect> windowGeometry() const;
    // --dbpath: the path with every double quote removed; else the file
    // named as the one plain argument, as it is (a file manager's "Open
    // with" passes it so).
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
    const QCommandLineOption helpOption;
    const QCommandLineOption versionOption;

private:
    QString m_valueError;
};
