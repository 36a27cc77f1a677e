// The records store on a PostgreSQL server (label db): what differs from the file store.
#include "core/records/LabRecords.h"
#include "core/records/RecordJson.h"
#include "core/records/RecordStore.h"
#include "sim/SensorBlock.h"
#include "tests/support/PostgresCluster.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSysInfo>
#include <QUuid>
#include <array>

using namespace records;

namespace {

constexpr char WriterMode[] = "--record-calibrations";
constexpr int Writers = 8;
constexpr int CalibrationsEach = 250;

CalibrationRecord calibrationOf(const QString& sensorId, int minute) {
    CalibrationRecord c;
    c.sensorId = sensorId;
    c.description = QStringLiteral("Siloměr S-40");
    c.fullScale = 150.0;
    c.operatorName = QStringLiteral("Novák");
    c.ended = QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC).addSecs(60LL * minute);
    for (int i = 0; i < 10; ++i)
        c.points.push_back({0.1 * i + 1e-9 / 3.0, 15.0 * i, c.ended.addSecs(i), 12, 0.0007});
    c.asFound = {{0.0, 0.0, c.ended}, {100.0, 100.4, c.ended}};
    c.asLeft = {{0.0, 0.02, c.ended}, {100.0, 100.15, c.ended}};
    return c;
}

// One bench: records its calibrations, exits 1 at the first that is not kept.
int recordCalibrations(const QString& database, int bench) {
    RecordStore store({.database = database});
    for (int i = 0; i < CalibrationsEach; ++i) {
        if (!store.record(calibrationOf(QStringLiteral("B%1").arg(bench), bench * 1000 + i)).kept())
            return 1;
    }
    return 0;
}

// torancal-cli from TORANCAL_BIN_DIR with `arguments`: its exit code.
int cli(const QStringList& arguments) {
    QProcess process;
    process.start(qEnvironmentVariable("TORANCAL_BIN_DIR") + "/torancal-cli", arguments);
    return process.waitForFinished(60000) ? process.exitCode() : -1;
}

} // namespace

class LabDbTest : public QObject {
    Q_OBJECT

    testsupport::PostgresCluster cluster_; // started with the test object, so not by a writer

private slots:

    void readsServerAddresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // host|port|db|user|sslmode, or the error's start
        QTest::newRow("url") << "postgresql://bench@lab.example:5433/records?sslmode=require"
                             << "lab.example|5433|records|bench|require";
        QTest::newRow("url, socket") << "postgresql://bench@%2Frun%2Fpostgresql/records"
                                     << "/run/postgresql|-1|records|bench|";
        QTest::newRow("pairs") << "host=lab port=5432 dbname='lab records' user=o\\'k "
                                  "sslmode=verify-full"
                               << "lab|5432|lab records|o'k|verify-full";
        QTest::newRow("url password") << "postgresql://bench:secret@lab/records"
                                      << "the database address carries a password";
        QTest::newRow("pairs password") << "host=lab password=secret"
                                        << "the database address carries a password";
    }
    void readsServerAddresses() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const ParsedAddress parsed = parseServerAddress(text);
        QVERIFY2(parsed.address || parsed.error.startsWith(expected), qPrintable(parsed.error));
        if (const auto a = parsed.address)
            QCOMPARE(QStringList({a->host, QString::number(a->port), a->database, a->user,
                                  a->options.value(QStringLiteral("sslmode"))})
                         .join(u'|'),
                     expected);
    }

    // The benches' role records a calibration and a snapshot and reads them back as from the
    // file; neither it nor the owner changes a record, and the server, not the bench, says who
    // recorded it, when and from where (its address over TCP, its name over a local socket).
    void recordsOnTheServer() {
        REQUIRE_POSTGRES(cluster_);
        const QString db = QStringLiteral("records");
        QVERIFY(cluster_.fresh(db, QStringLiteral("bench_app")));
        const QString address = cluster_.address(db, QStringLiteral("bench_app"));
        QCOMPARE(cli({"history", "--database=" + address}), 69); // no schema, none made by it
        QCOMPARE(
            cli({"db", "init", "--database=" + cluster_.address(db), "--app-role", "bench_app"}),
            0);
        RecordStore server({.database = address});
        QTemporaryDir directory;
        RecordStore file({directory.filePath(QStringLiteral("records.sqlite"))});
        Snapshot before{QUuid::createUuid().toString(QUuid::WithoutBraces), {}, "S1", 0, {}};
        before.content.sensors.push_back(
            backup::sensorBackup(0, sim::makeSensorBlock(sim::defaultExternalSensor())));
        CalibrationRecord c = calibrationOf(QStringLiteral("S1"), 0);
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.asFoundSnapshot = before.uuid;
        std::vector<CalibrationRecord> back;
        for (RecordStore* store : {&server, &file}) {
            QVERIFY2(store->addSnapshot(before).kept(), qPrintable(store->status().message));
            QCOMPARE(store->record(c).certificate, QStringLiteral("TC-2026-00001"));
            back.push_back(*store->calibration(QStringLiteral("TC-2026-00001")));
            back.back().recordedAt = {};
            QCOMPARE(store->snapshot(before.uuid)->content.sensors, before.content.sensors);
        }
        QCOMPARE(toJson(back[0]), toJson(back[1])); // says where they differ
        const QString stamp = cluster_
                                  .run("SELECT stamped_by || ' ' || (stamped_at > now() - "
                                       "interval '1 hour')::text || ' ' || stamped_from FROM "
                                       "calibrations",
                                       db)
                                  .first.toString();
        QVERIFY2(stamp == "bench_app true torancal " + QSysInfo::machineHostName() ||
                     stamp == "bench_app true 127.0.0.1",
                 qPrintable(stamp));
        for (const char* statement :
             {"UPDATE calibrations SET operator = 'x'", "DELETE FROM calibration_points",
              "UPDATE snapshots SET reason = 'x'", "TRUNCATE corrections"})
            for (const QString& who : {QStringLiteral("bench_app"), QString()}) {
                const QSqlError error = cluster_.run(QLatin1String(statement), db, who).error;
                QVERIFY2(error.nativeErrorCode() == u"42501", qPrintable(error.text()));
            }
    }

    // 8 benches recording at once: every record in, every certificate number once.
    void benchesRecordAtOnce() {
        REQUIRE_POSTGRES(cluster_);
        const QString db = QStringLiteral("benches");
        QVERIFY(cluster_.fresh(db, QStringLiteral("unused")));
        const QString address = cluster_.address(db);
        QVERIFY(RecordStore({.database = address}).status().usable());
        std::array<QProcess, Writers> benches;
        for (int i = 0; i < Writers; ++i)
            benches[i].start(QCoreApplication::applicationFilePath(),
                             {WriterMode, address, QString::number(i)});
        for (QProcess& bench : benches)
            QVERIFY(bench.waitForFinished(240000) && bench.exitCode() == 0);
        QCOMPARE(
            cluster_.run("SELECT COUNT(DISTINCT certificate) FROM calibrations", db).first.toInt(),
            Writers * CalibrationsEach);
        QCOMPARE(RecordStore({.database = address}).allHistory().size(),
                 std::size_t{Writers * CalibrationsEach});
    }

    // The server stops in the middle of an upload and comes back: the next upload finishes it,
    // and every record made while it was away is on the server once, each with its own number.
    void serverGoesAwayDuringAnUpload() {
        REQUIRE_POSTGRES(cluster_);
        const QString db = QStringLiteral("away");
        QVERIFY(cluster_.fresh(db, QStringLiteral("unused")));
        const QString address = cluster_.address(db);
        QVERIFY(RecordStore({.database = address}).status().usable());
        QTemporaryDir bench;
        const QString file = bench.filePath(QStringLiteral("records.sqlite"));
        const auto labRecords = [&] {
            return LabRecords(
                std::make_unique<RecordStore>(StoreOptions{.path = file, .givesNumbers = false}),
                serverOpener(address));
        };
        constexpr int Made = 150;
        if (!cluster_.stop())
            QSKIP("the server of pg_virtualenv is not this test's to stop");
        {
            LabRecords away = labRecords();
            for (int i = 0; i < Made; ++i)
                QCOMPARE(away.record(calibrationOf(QStringLiteral("S1"), i)).outcome,
                         WriteOutcome::Recorded);
            QCOMPARE(away.waitingCount(), Made);
        }
        QVERIFY(cluster_.start());
        QProcess sync;
        sync.start(qEnvironmentVariable("TORANCAL_BIN_DIR") + "/torancal-cli",
                   {"db", "sync", "--records", file, "--database", address});
        QTRY_VERIFY_WITH_TIMEOUT(
            cluster_.run("SELECT COUNT(*) FROM calibrations", db).first.toInt() > 0, 60000);
        QVERIFY(cluster_.stop());
        QVERIFY(sync.waitForFinished(60000));
        // 69: records still waiting, the upload was cut off.
        QCOMPARE(sync.exitCode(), 69);
        QVERIFY(cluster_.start());
        LabRecords back = labRecords();
        const SyncResult result = back.sync();
        QVERIFY2(result.waiting == 0, qPrintable(result.message));
        QCOMPARE(cluster_
                     .run("SELECT COUNT(DISTINCT uuid) * 1000 + COUNT(DISTINCT certificate) "
                          "FROM calibrations",
                          db)
                     .first.toInt(),
                 Made * 1000 + Made);
        QCOMPARE(cluster_.run("SELECT COUNT(*) FROM calibrations", db).first.toInt(), Made);
    }

    // Writes fail, kept nowhere, while the server is away; the command line says 69 then, and
    // 64 to a db command without what it needs.
    void serverAway() {
        REQUIRE_POSTGRES(cluster_);
        QTemporaryDir nowhere;
        const QString address = "host=" + nowhere.path() + " port=1";
        RecordStore away({.database = address});
        QCOMPARE(away.status().state, StoreState::Unreachable);
        QCOMPARE(away.record(calibrationOf(QStringLiteral("S1"), 0)).outcome, WriteOutcome::Failed);
        QCOMPARE(cli({"db", "status", "--database=" + address}), 69);
        QCOMPARE(cli({"db", "init"}) + cli({"db", "status", "--app-role", "x"}), 128);
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (const QStringList words = QCoreApplication::arguments(); words.value(1) == WriterMode)
        return recordCalibrations(words.value(2), words.value(3).toInt());
    LabDbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_labdb.moc"
