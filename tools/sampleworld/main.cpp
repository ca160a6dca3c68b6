// marlwick-sampleworld: writes a maps folder and a route database to try the
// editor with, without the game's own map pictures.

#include "sampleworld/sampleworld.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace {

const QString Program = QStringLiteral("marlwick-sampleworld");

// Writes one line as UTF-8 whatever the locale. The temporary byte array lives until the end of
// the full expression, so the pointer stays valid during the call.
void print(FILE* stream, const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stream);
}

// Status 1 stands for a wrong command line; a failure while generating returns 2.
int usageError(const QString& message)
{
    // Both "%1" markers take the program name, and filling everything in one call leaves percent
    // signs in the message alone.
    print(stderr, QStringLiteral("%1: %2\nTry '%1 --help'.").arg(Program, message));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(Program);
    QCoreApplication::setApplicationVersion(QStringLiteral(MARLWICK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a sample world into OUTDIR: OUTDIR/maps with terrain tiles of "
                       "the cells %1..%2 x %3..%4 at map levels 0 and 1, and OUTDIR/sample.db3 "
                       "with a route over them. Files already there are kept unless --force "
                       "is given.")
            .arg(SampleWorld::FirstColumn)
            .arg(SampleWorld::LastColumn)
            .arg(SampleWorld::FirstRow)
            .arg(SampleWorld::LastRow));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("OUTDIR"),
                                 QStringLiteral("Folder to write to; created when missing."));
    // The default is part of the option, so value() returns "512" when the option is absent and
    // the check below needs no special case.
    const QCommandLineOption tileSizeOption(
        QStringLiteral("tile-size"),
        QStringLiteral("Side of a tile image in pixels, 16 to 4096 (default 512)."),
        QStringLiteral("pixels"), QStringLiteral("512"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the terrain (default 1)."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption forceOption(QStringLiteral("force"),
                                         QStringLiteral("Rewrite the outputs that exist already."));
    parser.addOptions({tileSizeOption, seedOption, forceOption});
    // Ends the program by itself for --help, --version and unknown options, so only the argument
    // count and the values are left to check.
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 1)
        return usageError(QStringLiteral("expected one argument, the folder to write to"));
    bool ok = false;
    const int tileSize = parser.value(tileSizeOption).toInt(&ok);
    // Text that is not a number, or does not fit an int, clears ok; the limits themselves, 16 and
    // 4096, are accepted.
    if (!ok || tileSize < 16 || tileSize > 4096)
        return usageError(QStringLiteral("--tile-size wants a number of pixels from 16 to 4096"));
    // toUInt() sets ok afresh and refuses negative numbers and anything above 4294967295, which
    // matches the range in the message.
    const quint32 seed = parser.value(seedOption).toUInt(&ok);
    if (!ok)
        return usageError(QStringLiteral("--seed wants a whole number from 0 to 4294967295"));

    // A relative folder is resolved against the current one and tidied: from /home/me, "../out/"
    // becomes /home/out. The paths printed at the end are therefore complete.
    const QString outDir = QDir::cleanPath(QDir::current().absoluteFilePath(arguments.first()));
    SampleWorld world(outDir);
    // The settings have to be in place before generate() is called.
    world.setTileSize(tileSize);
    world.setSeed(seed);
    world.setForce(parser.isSet(forceOption));

    QElapsedTimer clock;
    clock.start();
    SampleWorld::Result result;
    QString error;
    // The result is read only after success; on failure just the error text is shown.
    if (!world.generate(&result, &error)) {
        print(stderr, QStringLiteral("%1: %2").arg(Program, error));
        return 2;
    }

    // Written and kept tiles are counted separately, so a run can print both lines. "%2" stands
    // twice in the text and gives "512x512" from one value.
    if (result.tilesWritten > 0)
        print(stdout, QStringLiteral("wrote %1 tiles of %2x%2 pixels to %3")
                          .arg(result.tilesWritten)
                          .arg(tileSize)
                          .arg(world.mapsDir()));
    if (result.tilesKept > 0)
        print(stdout, QStringLiteral("kept %1 tiles already in %2 (--force rewrites them)")
                          .arg(result.tilesKept)
                          .arg(world.mapsDir()));
    // The point and link counts are shown only for a database written in this run.
    if (result.databaseWritten)
        print(stdout, QStringLiteral("wrote the route database %1 (%2 points, %3 links)")
                          .arg(world.databasePath())
                          .arg(result.points)
                          .arg(result.links));
    else
        print(stdout, QStringLiteral("kept the route database %1 (--force rewrites it)")
                          .arg(world.databasePath()));
    // The clock counts milliseconds, so 2340 prints as "2.3". The two paths are filled in
    // together, which leaves a "%3" inside the first one untouched.
    print(stdout, QStringLiteral("done in %1 s; try it: marlwick --dbpath %2 --mappos 16375,16375 "
                                 "(then choose %3 as the maps folder; Home shows every point)")
                      .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                      .arg(world.databasePath(), world.mapsDir()));
    return 0;
}
