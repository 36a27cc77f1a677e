#include "core/backup/Backup.h"
#include "core/records/CertificateOf.h"
#include "core/records/LabRecords.h"
#include "core/text/LanguageTable.h"
#include "sim/SensorBlock.h"
#include "views/calibration/CertificateContent.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace records;

namespace {

QDateTime at(int day) {
    return QDateTime(QDate(2026, 3, day), QTime(12, 0), Qt::UTC);
}

CalibrationRecord calibrationOf(const QDateTime& ended, const QString& snapshot = {}) {
    CalibrationRecord c;
    c.sensorId = QStringLiteral("S1");
    c.description = QStringLiteral("Siloměr S-40");
    c.unit = QStringLiteral("kN");
    c.fullScale = 150.0;
    c.programVersion = QStringLiteral("1.0.1");
    c.ended = ended;
    c.asFoundSnapshot = snapshot;
    c.points = {{0.0, 0.0, ended}, {1.5, 150.0, ended}};
    return c;
}

Snapshot snapshotOf(const QDateTime& taken) {
    Snapshot s;
    s.sensorId = QStringLiteral("S1");
    s.reason = SnapshotReason::BeforeWrite;
    s.content.identification = QStringLiteral("TORAN R-40 v2.10");
    s.content.rangeZero.fill(32768.0);
    s.content.rangeK.fill(0.0001193);
    s.content.sensors.push_back(backup::sensorBackup(
        sensor::ExternalBlock, sim::makeSensorBlock(sim::defaultExternalSensor())));
    s.content.taken = taken;
    return s;
}

} // namespace

// A second SQLite file stands in for the laboratory's server; "away" opens a path that cannot be.
class LabRecordsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    bool away_ = false;

    [[nodiscard]] QString serverPath() const {
        return dir_.filePath(QStringLiteral("server.sqlite"));
    }
    LabRecords lab(const QString& name) {
        StoreOptions local{dir_.filePath(name)};
        local.givesNumbers = false;
        return LabRecords(std::make_unique<RecordStore>(local), [this] {
            return std::make_unique<RecordStore>(StoreOptions{
                away_ ? dir_.filePath(QStringLiteral("blocker/server.sqlite")) : serverPath()});
        });
    }

private slots:
    void initTestCase() {
        QFile blocker(dir_.filePath(QStringLiteral("blocker"))); // a file where a folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    void queuesWhileAwayAndUploadsEachOnce() {
        RecordStore server({serverPath()});
        const QString before = server.record(calibrationOf(at(1))).certificate;
        QCOMPARE(before, QStringLiteral("TC-2026-00001"));

        away_ = true;
        LabRecords bench = lab(QStringLiteral("bench.sqlite"));
        const WriteResult snapshot = bench.addSnapshot(snapshotOf(at(2)));
        const WriteResult offline = bench.record(calibrationOf(at(2), snapshot.uuid));
        const WriteResult second = bench.record(calibrationOf(at(3)));
        QVERIFY2(offline.outcome == WriteOutcome::Recorded, qPrintable(offline.message));
        QVERIFY(offline.certificate.isEmpty()); // no number that the server may give another
        QCOMPARE(bench.waitingCount(), 3);
        // Its certificate shows that it waits, and its uuid instead of a number.
        const calibration::CertificateContent printed = calibration::certificateContent(
            certificateOf(*bench.calibration(offline.uuid), bench), u"%1", text::LanguageTable{});
        QVERIFY(printed.fields.front().second.contains(offline.uuid));
        QCOMPARE(bench.history(QStringLiteral("S1")).size(), std::size_t{2});
        QCOMPARE(bench.sync().waiting, 3);

        // The server took the first calibration, and its answer was lost.
        away_ = false;
        QCOMPARE(server.addSnapshot(*bench.local().snapshot(snapshot.uuid)).outcome,
                 WriteOutcome::Recorded);
        QCOMPARE(server.record(*bench.local().calibration(offline.uuid)).certificate,
                 QStringLiteral("TC-2026-00002"));
        const SyncResult synced = bench.sync();
        QCOMPARE(synced.uploaded, 3);
        QCOMPARE(synced.waiting, 0);
        QCOMPARE(bench.sync().uploaded, 0);

        // One record each on the server, numbered there in upload order; the local rows stay.
        const std::vector<HistoryEntry> history = bench.history(QStringLiteral("S1"));
        QStringList numbers;
        for (const HistoryEntry& each : history)
            numbers << each.certificate;
        QCOMPARE(numbers, (QStringList{"TC-2026-00003", "TC-2026-00002", "TC-2026-00001"}));
        QCOMPARE(server.history(QStringLiteral("S1")).size(), std::size_t{3});
        QCOMPARE(bench.local().history(QStringLiteral("S1")).size(), std::size_t{2});

        // Away again: the local records show the numbers they got at upload.
        away_ = true;
        LabRecords later = lab(QStringLiteral("bench.sqlite"));
        QCOMPARE(later.calibration(second.uuid)->certificate, QStringLiteral("TC-2026-00003"));

        // Meanwhile the server came to require an operator: the record without one stays
        // waiting, with the server's reason, and the one after it is uploaded.
        StoreSettings strict = server.settings();
        strict.requireOperator = true;
        QCOMPARE(server.setSettings(strict).outcome, WriteOutcome::Recorded);
        const WriteResult anonymous = later.record(calibrationOf(at(4)));
        CalibrationRecord signedOne = calibrationOf(at(5));
        signedOne.operatorName = QStringLiteral("Nováková");
        QCOMPARE(later.record(signedOne).outcome, WriteOutcome::Recorded);
        away_ = false;
        const SyncResult partly = later.sync();
        QCOMPARE(partly.uploaded, 1);
        QCOMPARE(partly.waiting, 1);
        QVERIFY(!partly.message.isEmpty());
        QVERIFY(later.calibration(anonymous.uuid)->certificate.isEmpty());
        strict.requireOperator = false;
        QCOMPARE(server.setSettings(strict).outcome, WriteOutcome::Recorded);
    }

    // While the server answers, the history is the server's and the queued local records, once.
    void mergesTheHistoryWithoutDoubles() {
        away_ = true;
        LabRecords bench = lab(QStringLiteral("merge.sqlite"));
        const WriteResult offline = bench.record(calibrationOf(at(10)));
        away_ = false;
        const WriteResult online = bench.record(calibrationOf(at(11)));
        QVERIFY(!online.certificate.isEmpty());
        QStringList uuids;
        for (const HistoryEntry& each : bench.history(QStringLiteral("S1")))
            uuids << each.uuid;
        QCOMPARE(uuids.count(offline.uuid), 1);
        QCOMPARE(uuids.count(online.uuid), 1);
        QCOMPARE(uuids.front(), online.uuid);
    }

    void refusesPasswordsInTheAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("carries");
        QTest::newRow("uri") << "postgresql://lab:secret@db.lab/records" << true;
        QTest::newRow("words") << "host=db.lab password=secret" << true;
        QTest::newRow("query") << "postgresql://db.lab/records?password=x" << true;
        QTest::newRow("user only") << "postgresql://lab@db.lab:5432/records" << false;
        QTest::newRow("words without") << "host=db.lab user=lab dbname=records" << false;
    }
    void refusesPasswordsInTheAddress() {
        QFETCH(QString, address);
        QFETCH(bool, carries);
        QCOMPARE(addressCarriesPassword(address), carries);
    }
};

QTEST_GUILESS_MAIN(LabRecordsTest)
#include "tst_labrecords.moc"
