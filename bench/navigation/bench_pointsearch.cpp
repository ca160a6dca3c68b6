// The find field's search on a million points, each figure beside its
// baseline measured in the same run: every keystroke of a few queries typed
// letter by letter, through PointSearch (case-folded names kept in id order)
// and through a plain scan of the point map that folds each name as it goes
// and compares without regard to case, as a search without an index would.
// Also the time to build the index and to bring it up to date after an edit.
//
// Names are "<word> <number>" with words in both alphabets, so that most
// keystrokes match many points and the total has to be counted past the
// shown limit.
//
// Usage: bench_pointsearch [points]

#include "database/gpspoint.h"
#include "database/graphchange.h"
#include "navigation/pointsearch.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Limit = 200;
constexpr int Runs = 5;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename Work>
double bestOf(Work work)
{
    double best = 1e300;
    for (int run = 0; run < Runs; ++run) {
        const auto start = Clock::now();
        work();
        best = std::min(best, msSince(start));
    }
    return best;
}

PointMap makePoints(int count)
{
    const QStringList words = {
        QStringLiteral("Рынок"),   QStringLiteral("Ворота"),  QStringLiteral("Мост"),
        QStringLiteral("Камп"),    QStringLiteral("Market"),  QStringLiteral("Gate"),
        QStringLiteral("Bridge"),  QStringLiteral("Camp"),    QStringLiteral("Шахта"),
        QStringLiteral("Harbour"), QStringLiteral("Деревня"), QStringLiteral("Tower")};
    std::mt19937 random(20);
    std::uniform_int_distribution<int> coordinate(-300000, 300000);
    PointMap points;
    for (int id = 1; id <= count; ++id) {
        auto point = std::make_shared<GpsPoint>();
        point->setId(id);
        point->setPosition(QVector3D(float(coordinate(random)), float(coordinate(random)), 0.0f));
        point->setName(words.at(int(random() % unsigned(words.size()))) + QLatin1Char(' ')
                       + QString::number(random() % 100000));
        points.emplace(id, std::move(point));
    }
    return points;
}

// The plain scan: every name folded and compared per keystroke.
qint64 plainScan(const PointMap& points, const QString& text, std::vector<PointId>* shown)
{
    shown->clear();
    qint64 total = 0;
    const QString needle = text.trimmed();
    for (const auto& entry : points) {
        if (entry.second->name().contains(needle, Qt::CaseInsensitive)) {
            ++total;
            if (shown->size() < std::size_t(Limit))
                shown->push_back(entry.first);
        }
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    const PointMap points = makePoints(count);
    std::printf("%d points\n", count);

    PointSearch search;
    const double build = bestOf([&] { search.rebuild(&points); });
    std::printf("index built from the point map: %.1f ms\n", build);

    // A rename of one point, as an edit sends it.
    GraphChange rename;
    rename.renamePoint(count / 2);
    const double renamed = bestOf([&] { search.apply(rename); });
    std::printf("index after one rename: %.3f ms\n", renamed);

    const QStringList queries = {QStringLiteral("рынок 5"), QStringLiteral("camp 123"),
                                 QStringLiteral("zzz"), QStringLiteral("#500000"),
                                 QStringLiteral("12000, 34000")};
    std::printf("%-16s %6s %10s %12s %12s %8s\n", "keystrokes of", "keys", "matches",
                "index max ms", "plain max ms", "ratio");
    double worstIndex = 0;
    double worstPlain = 0;
    for (const QString& query : queries) {
        double indexMax = 0;
        double plainMax = 0;
        qint64 lastTotal = 0;
        for (int length = 1; length <= query.size(); ++length) {
            const QString typed = query.left(length);
            PointSearch::Result result;
            indexMax = std::max(indexMax, bestOf([&] { result = search.find(typed, Limit); }));
            std::vector<PointId> shown;
            qint64 plainTotal = 0;
            plainMax =
                std::max(plainMax, bestOf([&] { plainTotal = plainScan(points, typed, &shown); }));
            // Both find the same names (ids and positions aside).
            if (result.query.kind() == LocationQuery::Kind::Name && plainTotal != result.total) {
                std::printf("mismatch for \"%s\": %lld against %lld\n", qPrintable(typed),
                            static_cast<long long>(result.total),
                            static_cast<long long>(plainTotal));
                return 1;
            }
            lastTotal = result.total;
        }
        worstIndex = std::max(worstIndex, indexMax);
        worstPlain = std::max(worstPlain, plainMax);
        std::printf("%-16s %6d %10lld %12.1f %12.1f %8.2f\n", qPrintable(query), int(query.size()),
                    static_cast<long long>(lastTotal), indexMax, plainMax, indexMax / plainMax);
    }
    std::printf("slowest keystroke: index %.1f ms, plain scan %.1f ms (%.2f x)\n", worstIndex,
                worstPlain, worstIndex / worstPlain);

    // A hundred points removed in one edit: one pass over the index. The
    // first run removes them, the later ones pass over the rest in vain.
    GraphChange removal;
    for (int i = 1; i <= 100; ++i)
        removal.removePoint(PointId(i) * (count / 100));
    const double removed = bestOf([&] { search.apply(removal); });
    std::printf("index after removing 100 points in one edit: %.1f ms\n", removed);
    return 0;
}
