/*
 * Turns a route into a closed way with running distances, so that step() only advances one number,
 * wraps it at the full length and lets positionAt() interpolate.
 */
#include "botsim/routewalker.h"

#include <cmath>

namespace {

qint32 roundHalfUp(double value)
{
    return qint32(std::floor(value + 0.5));
}

} // namespace

RouteWalker::RouteWalker(const QVector<WorldPosition>& route, double stepSize, double offset)
    : m_way(route)
    , m_stepSize(stepSize)
{
    // An open route A, B, C becomes A, B, C, B, A. A single point is left as it is, giving length
    // 0 and a character that stands still.
    if (route.size() > 1 && route.first() != route.last()) {
        for (int i = route.size() - 2; i >= 0; --i)
            m_way.append(route.at(i));
    }
    for (int i = 0; i < m_way.size(); ++i) {
        if (i > 0) {
            const WorldPosition& a = m_way.at(i - 1);
            const WorldPosition& b = m_way.at(i);
            m_length += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        }
        m_legStart.append(m_length);
    }
    m_distance = m_length > 0.0 ? std::fmod(offset, m_length) : 0.0;
}

WorldPosition RouteWalker::step()
{
    if (m_length > 0.0)
        m_distance = std::fmod(m_distance + m_stepSize, m_length);
    return positionAt(m_distance);
}

WorldPosition RouteWalker::positionAt(double distance) const
{
    if (m_way.isEmpty())
        return {};
    for (int i = 1; i < m_way.size(); ++i) {
        // Legs without map length are skipped to avoid dividing by zero. With leg starts 0, 500
        // and 1000, distance 750 falls on the second leg at t = 250 / 500 = 0.5.
        const double legLength = m_legStart.at(i) - m_legStart.at(i - 1);
        if (distance > m_legStart.at(i) || legLength <= 0.0)
            continue;
        const double t = (distance - m_legStart.at(i - 1)) / legLength;
        const WorldPosition& a = m_way.at(i - 1);
        const WorldPosition& b = m_way.at(i);
        return {roundHalfUp(a.x + t * (double(b.x) - a.x)),
                roundHalfUp(a.y + t * (double(b.y) - a.y)),
                roundHalfUp(a.z + t * (double(b.z) - a.z))};
    }
    return m_way.first();
}
