/*
 * Checks how points and links refer to each other: making a link enters it in the list of both its
 * ends, and detaching it takes it out again. The tests read these lists by position, so the order
 * of attaching matters, and they pin down the special cases of a link from a point to itself and a
 * link attached twice.
 */
#include "database/gpslink.h"
#include "database/gpspoint.h"

#include "support/testenvironment.h"

#include <QtTest>

class TestRouteObjects : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test function.
    void initTestCase();

    void newLinkIsAttachedToBothEnds();
    void findLinkToItself();
    void findLinkToIgnoresDirection();
    void detachLinkOfAbsentPointer();
    void selfLinkIsListedTwice();
    void doubleAttachLeavesTwoEntries();
};

void TestRouteObjects::initTestCase()
{
    TestEnvironment::prepare();
}

void TestRouteObjects::newLinkIsAttachedToBothEnds()
{
    // Locals are destroyed in reverse order, so the links go before the points they refer to.
    GpsPoint a;
    GpsPoint b;
    GpsPoint c;
    GpsLink ab(&a, &b);
    GpsLink ca(&c, &a);

    QCOMPARE(ab.start(), &a);
    QCOMPARE(ab.end(), &b);
    QCOMPARE(a.links().size(), 2);
    QCOMPARE(a.links().at(0), &ab);
    // Listed second because ca was made second; that a is its end and not its start makes no
    // difference.
    QCOMPARE(a.links().at(1), &ca);
    QCOMPARE(b.links().size(), 1);
    QCOMPARE(c.links().size(), 1);

    // links() is a copy: detaching while walking it is safe.
    for (GpsLink* link : a.links())
        link->detach();
    QVERIFY(a.links().isEmpty());
    QVERIFY(b.links().isEmpty());
    QVERIFY(c.links().isEmpty());
}

void TestRouteObjects::findLinkToItself()
{
    GpsPoint a;
    // Without links there is nothing to find, not even for the point itself.
    QCOMPARE(a.findLinkTo(&a), nullptr);
    QVERIFY(!a.hasLinkTo(&a));

    GpsPoint b;
    GpsPoint c;
    GpsLink ab(&a, &b);
    GpsLink ca(&c, &a);
    // Every link of a has a at one end, so the first one answers.
    QCOMPARE(a.findLinkTo(&a), &ab);
    QVERIFY(a.hasLinkTo(&a));
}

void TestRouteObjects::findLinkToIgnoresDirection()
{
    GpsPoint a;
    GpsPoint b;
    GpsPoint c;
    GpsPoint d;
    GpsLink ab(&a, &b);
    GpsLink ca(&c, &a);

    QCOMPARE(a.findLinkTo(&b), &ab);
    QCOMPARE(b.findLinkTo(&a), &ab);
    QCOMPARE(a.findLinkTo(&c), &ca);
    QCOMPARE(c.findLinkTo(&a), &ca);
    QCOMPARE(a.findLinkTo(&d), nullptr);
    // Both have a link to a, but only a direct link counts.
    QVERIFY(!b.hasLinkTo(&c));
}

void TestRouteObjects::detachLinkOfAbsentPointer()
{
    GpsPoint a;
    GpsPoint b;
    GpsPoint c;
    GpsLink ab(&a, &b);
    GpsLink bc(&b, &c);

    // The link bc does not touch a, so nothing may be removed; a null pointer is ignored in the
    // same way.
    a.detachLink(&bc);
    QCOMPARE(a.links().size(), 1);
    QCOMPARE(a.links().at(0), &ab);
    a.detachLink(nullptr);
    QCOMPARE(a.links().size(), 1);
}

void TestRouteObjects::selfLinkIsListedTwice()
{
    GpsPoint a;
    GpsPoint b;
    GpsLink ab(&a, &b);
    GpsLink aa(&a, &a);
    // One entry for ab and two for aa, which is attached once as start and once as end.
    QCOMPARE(a.links().size(), 3);
    QCOMPARE(a.links().at(1), &aa);
    QCOMPARE(a.links().at(2), &aa);

    // Both entries must go, one for each end.
    aa.detach();
    QCOMPARE(a.links().size(), 1);
    QCOMPARE(a.links().at(0), &ab);
}

void TestRouteObjects::doubleAttachLeavesTwoEntries()
{
    GpsPoint a;
    GpsPoint b;
    GpsPoint c;
    GpsLink ab(&a, &b);
    GpsLink ac(&a, &c);
    // The link is added again without a check for the entry it already has, so the list reads ab,
    // ac, ab.
    a.attachLink(&ab);
    QCOMPARE(a.links().size(), 3);

    // One call removes only the first entry; the later one stays.
    a.detachLink(&ab);
    QCOMPARE(a.links().size(), 2);
    QCOMPARE(a.links().at(0), &ac);
    QCOMPARE(a.links().at(1), &ab);
    a.detachLink(&ab);
    QCOMPARE(a.links().size(), 1);
    QCOMPARE(a.links().at(0), &ac);
}

QTEST_GUILESS_MAIN(TestRouteObjects)

#include "tst_routeobjects.moc"
