// marlwick-botsim: plays bot scripts against a running editor, for trying the
// characters list, following and path recording without the game.

#include "botsim/botsimulator.h"
#include "botsim/randomwalker.h"
#include "botsim/routefile.h"
#include "botsim/routewalker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

const QString Program = QStringLiteral("marlwick-botsim");

// Names for the characters when no --name is given; the non-Latin ones show
// that names travel as UTF-16.
const QStringList BuiltInNames = {
    QStringLiteral("Tamsin"),   QStringLiteral("Ярослава"), QStringLiteral("Öskar"),
    QStringLiteral("Mirela"),   QStringLiteral("Дубрава"),  QStringLiteral("Wendeline"),
    QStringLiteral("Ragnvald"), QStringLiteral("Żaneta"),
};

// Ids count up from here by character index, so the largest allowed run of 1000 characters uses
// 1001 to 2000.
constexpr quint32 FirstObjId = 1001;

// Flushes after each line so that progress shows at once even when the stream is a pipe or a file,
// which the C library would otherwise buffer.
void print(FILE* stream, const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}

// Returns 1 for main() to pass on, which keeps usage errors distinct from the 0, 2 and 3 of
// BotSimulator::Outcome.
int usageError(const QString& message)
{
    print(stderr, QStringLiteral("%1: %2\nTry '%1 --help'.").arg(Program, message));
    return 1;
}

// Numbers names only where they would repeat. With the prefix "Bot", one character is "Bot" and
// three are "Bot1" to "Bot3". Without a prefix the eight built-in names are used in turn: index 9
// gives 9 % 8 = 1 and round 1, so the second name followed by " 2".
QString characterName(const QString& prefix, int index, int count)
{
    if (!prefix.isEmpty())
        return count == 1 ? prefix : QStringLiteral("%1%2").arg(prefix).arg(index + 1);
    const QString& name = BuiltInNames.at(index % BuiltInNames.size());
    const int round = index / BuiltInNames.size();
    return round == 0 ? name : QStringLiteral("%1 %2").arg(name).arg(round + 1);
}

// Borrows the route parser so that options accept the same spellings of a point as route files.
// Text with more than one point is refused, and *position is left alone on failure. The parser's
// message is dropped because the callers report the option by name.
bool parsePosition(const QString& text, WorldPosition* position)
{
    QVector<WorldPosition> points;
    QString error;
    if (!RouteFile::parse(text, QString(), &points, &error) || points.size() != 1)
        return false;
    *position = points.first();
    return true;
}

} // namespace

// Works in stages: declare the options, check the values, build one walker per character, wire up
// the simulator and run the event loop. Nothing is sent until the loop runs, so a bad value ends
// the program before any connection is tried. The exit status is 1 for a bad value or an
// unreadable route, otherwise the simulator's outcome.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(Program);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    // The option objects below stay in scope because they are also the keys for reading values
    // later. Their defaults are strings that pass through the same conversions and range checks as
    // typed values, so a changed default must satisfy those checks.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Connects to a running Marlwick editor like a bot script and reports one or more "
        "characters walking a route or wandering at random: an info frame and a movement "
        "frame per character and step."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Editor address (default 127.0.0.1)."),
                                        QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Editor's bot port (default 6661)."),
                                        QStringLiteral("port"), QStringLiteral("6661"));
    const QCommandLineOption charactersOption(
        QStringLiteral("characters"), QStringLiteral("Number of characters to play (default 1)."),
        QStringLiteral("n"), QStringLiteral("1"));
    // Has no default value, so an unset option reads as an empty string, which characterName()
    // takes as the request for built-in names.
    const QCommandLineOption nameOption(
        QStringLiteral("name"),
        QStringLiteral("Character name; with several characters they are named <prefix>1, "
                       "<prefix>2, ... (default: built-in names)."),
        QStringLiteral("prefix"));
    const QCommandLineOption routeOption(
        QStringLiteral("route"),
        QStringLiteral("Walk the points of this file, one \"x y z\" or \"x,y,z\" per line, '#' "
                       "starts a comment. A route whose last point repeats the first is a loop; "
                       "others are walked there and back. Without it the characters wander at "
                       "random."),
        QStringLiteral("file"));
    const QCommandLineOption startOption(
        QStringLiteral("start"),
        QStringLiteral("Where random walks begin (default 16000,16000,0)."),
        QStringLiteral("x,y,z"), QStringLiteral("16000,16000,0"));
    // Has no default value either; isSet() decides below whether the generated seed is replaced.
    const QCommandLineOption seedOption(
        QStringLiteral("seed"),
        QStringLiteral(
            "Seed of the random walks, to repeat a run (default: a fresh one, printed)."),
        QStringLiteral("n"));
    const QCommandLineOption rateOption(QStringLiteral("rate"),
                                        QStringLiteral("Steps per second (default 2)."),
                                        QStringLiteral("per-second"), QStringLiteral("2"));
    const QCommandLineOption stepsOption(
        QStringLiteral("steps"),
        QStringLiteral("Stop and disconnect after this many steps (default 0: go on until the "
                       "editor closes the connection or the program is interrupted)."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption stepSizeOption(
        QStringLiteral("step-size"),
        QStringLiteral("World units a character moves per step (default 50)."),
        QStringLiteral("units"), QStringLiteral("50"));
    const QCommandLineOption silentOption(
        QStringLiteral("silent-after"),
        QStringLiteral("From step n on the first character is no longer reported; the connection "
                       "stays open and the other characters go on (default 0: never)."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption closeOption(
        QStringLiteral("close-after"),
        QStringLiteral("Close the connection after step n, connect again after "
                       "--reconnect-delay and walk on (default 0: never)."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption reconnectOption(
        QStringLiteral("reconnect-delay"),
        QStringLiteral("Milliseconds between --close-after's closing and connecting again "
                       "(default 3000)."),
        QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption teleportOption(
        QStringLiteral("teleport-after"),
        QStringLiteral("At step n the first character jumps to --teleport-to and walks on from "
                       "there (default 0: never)."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption teleportToOption(
        QStringLiteral("teleport-to"),
        QStringLiteral("Where --teleport-after jumps to (default 30000,30000,0)."),
        QStringLiteral("x,y,z"), QStringLiteral("30000,30000,0"));
    parser.addOptions({hostOption, portOption, charactersOption, nameOption, routeOption,
                       startOption, seedOption, rateOption, stepsOption, stepSizeOption,
                       silentOption, closeOption, reconnectOption, teleportOption,
                       teleportToOption});
    // Handles --help, --version and unknown options itself by printing and exiting the process, so
    // the code below sees only options declared above.
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    // Shared by the conversions below. Each conversion overwrites it, so it has to be tested
    // before the next value is read.
    bool ok = false;
    const QString host = parser.value(hostOption);
    // Read as a full uint so that the range check sees the real number: 70000 is refused here,
    // whereas narrowing it to 16 bits first would turn it into port 4464.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return usageError(QStringLiteral("--port wants a port number from 1 to 65535"));
    const int count = parser.value(charactersOption).toInt(&ok);
    if (!ok || count < 1 || count > 1000)
        return usageError(QStringLiteral("--characters wants a number from 1 to 1000"));
    const double rate = parser.value(rateOption).toDouble(&ok);
    // Written as !(rate > 0.0) rather than rate <= 0.0 because comparisons with NaN are false:
    // this form rejects NaN as well. The step size check below uses the same form.
    if (!ok || !(rate > 0.0) || rate > 1000.0)
        return usageError(QStringLiteral("--rate wants steps per second above 0, at most 1000"));
    const qint64 steps = parser.value(stepsOption).toLongLong(&ok);
    if (!ok || steps < 0)
        return usageError(QStringLiteral("--steps wants 0 (endless) or a positive number"));
    const double stepSize = parser.value(stepSizeOption).toDouble(&ok);
    if (!ok || !(stepSize > 0.0) || stepSize > 1e6)
        return usageError(QStringLiteral("--step-size wants world units above 0"));
    const qint64 silentAfter = parser.value(silentOption).toLongLong(&ok);
    if (!ok || silentAfter < 0)
        return usageError(QStringLiteral("--silent-after wants 0 (never) or a step number"));
    const qint64 closeAfter = parser.value(closeOption).toLongLong(&ok);
    if (!ok || closeAfter < 0)
        return usageError(QStringLiteral("--close-after wants 0 (never) or a step number"));
    const int reconnectDelay = parser.value(reconnectOption).toInt(&ok);
    if (!ok || reconnectDelay < 0 || reconnectDelay > 3600000)
        return usageError(QStringLiteral("--reconnect-delay wants milliseconds, at most an hour"));
    const qint64 teleportAfter = parser.value(teleportOption).toLongLong(&ok);
    if (!ok || teleportAfter < 0)
        return usageError(QStringLiteral("--teleport-after wants 0 (never) or a step number"));
    WorldPosition teleportTo;
    if (!parsePosition(parser.value(teleportToOption), &teleportTo))
        return usageError(QStringLiteral("--teleport-to wants a point x,y,z in whole numbers"));
    // Checked even when a route is given, although only random walks use it.
    WorldPosition start;
    if (!parsePosition(parser.value(startOption), &start))
        return usageError(QStringLiteral("--start wants a point x,y,z in whole numbers"));
    quint32 seed = QRandomGenerator::global()->generate();
    if (parser.isSet(seedOption)) {
        // toUInt() covers exactly the 32 bits of the seed, so negative or larger numbers fail
        // instead of wrapping to a different walk.
        seed = parser.value(seedOption).toUInt(&ok);
        if (!ok)
            return usageError(QStringLiteral("--seed wants a whole number from 0 to 4294967295"));
    }
    // An empty route stands for random walking in the rest of main(). That is unambiguous because
    // RouteFile::read() fails on a file without points.
    QVector<WorldPosition> route;
    if (parser.isSet(routeOption)) {
        QString error;
        if (!RouteFile::read(parser.value(routeOption), &route, &error)) {
            print(stderr, QStringLiteral("%1: %2").arg(Program, error));
            return 1;
        }
    }

    // Characters on a route start spread evenly along one round of it.
    const double roundLength = route.isEmpty() ? 0.0 : RouteWalker(route, stepSize).roundLength();
    std::vector<BotSimulator::Character> characters;
    for (int i = 0; i < count; ++i) {
        BotSimulator::Character character;
        character.objId = FirstObjId + quint32(i);
        character.name = characterName(parser.value(nameOption), i, count);
        // The homes form a grid eight wide with 400 units between neighbours: with the default
        // start, character 9 has column 1 and row 1 and so begins at 16400,16400,0.
        if (route.isEmpty()) {
            // A little apart, so that the characters do not start on one spot.
            const WorldPosition home{start.x + (i % 8) * 400, start.y + (i / 8) * 400, start.z};
            // Each character gets its own seed, since equal seeds would make them all move in
            // step. Deriving it from the index keeps the whole group repeatable from one number.
            character.walker = std::make_unique<RandomWalker>(home, stepSize, seed + quint32(i));
        } else {
            // On a round of 4000 units, four characters start at 0, 1000, 2000 and 3000. As i
            // stays below count, the offset stays short of a full round.
            character.walker =
                std::make_unique<RouteWalker>(route, stepSize, roundLength * i / count);
        }
        // Moved because the walker is held by a unique_ptr, which makes Character impossible to
        // copy.
        characters.push_back(std::move(character));
    }

    BotSimulator simulator(std::move(characters));
    // The timer takes whole milliseconds, so the rate is approximate: 3 per second becomes 333 ms.
    // The lower bound keeps out 0, which would fire on every pass of the event loop.
    simulator.setStepInterval(qMax(1, qRound(1000.0 / rate)));
    simulator.setStepLimit(steps);
    simulator.setSilentAfter(silentAfter);
    simulator.setCloseAfter(closeAfter, reconnectDelay);
    simulator.setTeleport(teleportAfter, teleportTo);
    // The lambdas here capture main()'s locals by reference, which holds because those outlive
    // app.exec(). This one runs again after a --close-after reconnect, so the line is then printed
    // a second time.
    QObject::connect(&simulator, &BotSimulator::connected, &app, [&]() {
        QStringList who;
        // Reads the characters back from the simulator, because the local vector was moved into
        // it.
        for (const BotSimulator::Character& character : simulator.characters())
            who << QStringLiteral("%1 (%2)").arg(character.name).arg(character.objId);
        // Shows the seed even when it was generated, so that the walk can be repeated with --seed.
        const QString walk = route.isEmpty()
                                 ? QStringLiteral("wandering at random, seed %1").arg(seed)
                                 : QStringLiteral("walking %1 (%2 points)")
                                       .arg(parser.value(routeOption))
                                       .arg(route.size());
        print(stdout, QStringLiteral("connected to %1:%2, playing %3, %4, %5 steps per second")
                          .arg(host)
                          .arg(port)
                          .arg(who.join(QStringLiteral(", ")), walk)
                          .arg(rate));
    });
    QObject::connect(&simulator, &BotSimulator::finished, &app,
                     [&](BotSimulator::Outcome outcome, const QString& message) {
                         print(outcome == BotSimulator::Done ? stdout : stderr,
                               QStringLiteral("%1: %2").arg(Program, message));
                         // Makes app.exec() return the outcome, which becomes the exit status.
                         // exit() has an effect only while the event loop is running.
                         app.exit(outcome);
                     });
    // Started from the event loop, so even a failure reported at once ends it.
    QTimer::singleShot(0, &simulator, [&]() { simulator.start(host, quint16(port)); });
    return app.exec();
}
