// The records store on a PostgreSQL server (label db): what differs from the file store.
#include "core/records/RecordJson.h"
#include "core/records/RecordStore.h"
#include "core/records/ServerAddress.h"
#include "sim/SensorBlock.h"
#include "tests/support/PostgresCluster.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <optional>

using namespace records;

namespace {

constexpr char WriterMode[] = "--record-calibrations";
constexpr int Writers = 8;
constexpr int CalibrationsEach = 250;

CalibrationRecord calibrationOf(const QString& sensorId, const QDateTime& ended) {
    CalibrationRecord c;
    c.sensorId = sensorId;
    c.description = QStringLiteral("Siloměr S-40");
    c.unit = QStringLiteral("kN");
    c.fullScale = 150.0;
    c.fullScaleNeg = -120.0;
    c.operatorName = QStringLiteral("Novák");
    c.programVersion = QStringLiteral("1.0.1");
    c.started = ended.addSecs(-600);
    c.ended = ended;
    for (int i = 0; i < 10; ++i)
        c.points.push_back({0.1 * i + 1e-9 / 3.0, 15.0 * i, ended.addSecs(-300 + i), 12, 0.0007});
    c.asFound = {{0.0, 0.0, ended}, {100.0, 100.4, ended}};
    c.asLeft = {{0.0, 0.02, ended}, {100.0, 100.15, ended}};
    c.figuresJson = QStringLiteral("{\"rms\":0.01}");
    return c;
}

// One bench: records its calibrations, exits 1 at the first that is not recorded.
int recordCalibrations(const QString& database, int bench) {
    RecordStore store({.database = database});
    const QDateTime start(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < CalibrationsEach; ++i) {
        const WriteResult result = store.record(calibrationOf(
            QStringLiteral("B%1-%2").arg(bench).arg(i % 10), start.addSecs(bench * 1000 + i)));
        if (result.outcome != WriteOutcome::Recorded) {
            std::fprintf(stderr, "%s\n", qPrintable(result.message));
            return 1;
        }
    }
    return 0;
}

// Runs one statement on a connection of the test's own; its error, empty when it ran.
struct Raw {
    Raw(const testsupport::PostgresCluster& cluster, const QString& database, const QString& user)
        : name(QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const ServerAddress address = *parseServerAddress(cluster.address(database, user)).address;
        db.setHostName(address.host);
        db.setPort(address.port);
        db.setDatabaseName(address.database);
        db.setUserName(address.user);
        (void)db.open();
    }
    ~Raw() {
        QSqlDatabase::database(name).close();
        QSqlDatabase::removeDatabase(name);
    }
    QSqlError exec(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(name));
        (void)query.exec(QStringLiteral("SET search_path TO torancal"));
        (void)query.exec(sql);
        return query.lastError();
    }
    QVariant value(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(name));
        (void)query.exec(QStringLiteral("SET search_path TO torancal"));
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }
    QString name;
};

} // namespace

class LabDbTest : public QObject {
    Q_OBJECT

    std::optional<testsupport::PostgresCluster> cluster_;

private slots:
    void initTestCase() { cluster_.emplace(); }
    void cleanupTestCase() { cluster_.reset(); }

    void readsServerAddresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // host|port|db|user|options, or the error's start
        QTest::newRow("url") << "postgresql://bench@lab.example:5433/records?sslmode=require"
                             << "lab.example|5433|records|bench|sslmode=require";
        QTest::newRow("url, socket directory")
            << "postgresql://bench@%2Fvar%2Frun%2Fpostgresql/records"
            << "/var/run/postgresql|-1|records|bench|";
        QTest::newRow("pairs, quoted")
            << "host=lab port=5432 dbname='lab records' user=o\\'k sslmode=verify-full"
            << "lab|5432|lab records|o'k|sslmode=verify-full";
        QTest::newRow("url password") << "postgresql://bench:secret@lab/records"
                                      << "the database address carries a password";
        QTest::newRow("pairs password") << "host=lab password=secret"
                                        << "the database address carries a password";
        QTest::newRow("sslmode") << "host=lab sslmode=maybe"
                                 << "sslmode takes";
        QTest::newRow("unknown") << "host=lab colour=red"
                                 << "unknown database setting";
        QTest::newRow("other scheme") << "mysql://lab/records"
                                      << "the database address must";
        QTest::newRow("port") << "host=lab port=99999"
                              << "the database port";
        QTest::newRow("unclosed") << "host='lab"
                                  << "the database address has an unclosed";
    }
    void readsServerAddresses() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const ParsedAddress parsed = parseServerAddress(text);
        if (!parsed.address) {
            QVERIFY2(parsed.error.startsWith(expected), qPrintable(parsed.error));
            return;
        }
        const ServerAddress& a = *parsed.address;
        QCOMPARE(QStringList({a.host, QString::number(a.port), a.database, a.user,
                              a.options.value(QStringLiteral("sslmode")).isEmpty()
                                  ? QString()
                                  : QStringLiteral("sslmode=") + a.options.value("sslmode")})
                     .join(u'|'),
                 expected);
        QVERIFY(a.connectOptions(QStringLiteral("bench 1"))
                    .contains(u"application_name='torancal bench 1'"));
    }

    void keepsWhatWasRecorded() {
        REQUIRE_POSTGRES(*cluster_);
        QVERIFY(cluster_->freshDatabase(QStringLiteral("roundtrip")));
        RecordStore server({.database = cluster_->address(QStringLiteral("roundtrip"))});
        QVERIFY2(server.status().usable(), qPrintable(server.status().message));
        QCOMPARE(server.schemaVersion(), server.latestSchemaVersion());
        QTemporaryDir directory;
        RecordStore file({directory.filePath(QStringLiteral("records.sqlite"))});

        backup::Backup content;
        content.identification = QStringLiteral("TORAN R-40 v2.10");
        content.rangeK.fill(0.0001193);
        content.sensors.push_back(backup::sensorBackup(
            sensor::ExternalBlock, sim::makeSensorBlock(sim::defaultExternalSensor())));
        content.taken = QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);
        const Snapshot before{QStringLiteral("5e1f0c3a-0000-4000-8000-000000000001"),
                              SnapshotReason::ReadOut, QStringLiteral("S1"), sensor::ExternalBlock,
                              content};
        CalibrationRecord c = calibrationOf(QStringLiteral("S1"),
                                            QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC));
        c.uuid = QStringLiteral("5e1f0c3a-0000-4000-8000-000000000002");
        c.bench = QStringLiteral("bench 1");
        c.temperature = 21.5;
        c.asFoundSnapshot = before.uuid;
        std::vector<CalibrationRecord> back;
        for (RecordStore* store : {&server, &file}) {
            QVERIFY(store->addSnapshot(before).kept());
            const WriteResult written = store->record(c);
            QVERIFY2(written.outcome == WriteOutcome::Recorded, qPrintable(written.message));
            QCOMPARE(written.certificate, QStringLiteral("TC-2026-00001"));
            QVERIFY(store->record(calibrationOf(QStringLiteral("S1"), c.ended)).kept());
            back.push_back(*store->calibration(QStringLiteral("TC-2026-00001")));
            back.back().recordedAt = {};
            QCOMPARE(store->snapshot(before.uuid)->content.sensors, content.sensors);
            QCOMPARE(store->history(QStringLiteral("S1")).size(), std::size_t{2});
        }
        QCOMPARE(toJson(back[0]), toJson(back[1]));
        QCOMPARE(back[0], back[1]);
        QCOMPARE(server.calibration(QStringLiteral("TC-2026-00002"))->sensorId, c.sensorId);
    }

    // The application role reads and appends; neither it nor the owner changes a record, and
    // the server, not the bench, says who recorded it, when and from where.
    void recordsAreAppendOnlyAndStampedByTheServer() {
        REQUIRE_POSTGRES(*cluster_);
        const QString db = QStringLiteral("appendonly");
        QVERIFY(cluster_->freshDatabase(db));
        QVERIFY(cluster_->createRole(QStringLiteral("bench_app")));
        {
            RecordStore owner({.database = cluster_->address(db)});
            QVERIFY2(owner.grantAccess(QStringLiteral("bench_app")).kept(),
                     qPrintable(owner.status().message));
        }
        RecordStore bench({.database = cluster_->address(db, QStringLiteral("bench_app"))});
        QVERIFY2(bench.status().usable(), qPrintable(bench.status().message));
        const WriteResult written = bench.record(calibrationOf(
            QStringLiteral("S7"), QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC)));
        QVERIFY2(written.outcome == WriteOutcome::Recorded, qPrintable(written.message));

        const Raw app(*cluster_, db, QStringLiteral("bench_app"));
        const Raw superuser(*cluster_, db, {});
        QCOMPARE(app.value("SELECT stamped_by || ' ' || stamped_from || ' ' || "
                           "(stamped_at > now() - interval '1 hour')::text FROM calibrations")
                     .toString(),
                 QStringLiteral("bench_app torancal %1 true").arg(QSysInfo::machineHostName()));
        for (const char* statement :
             {"UPDATE calibrations SET operator = 'x'", "DELETE FROM calibration_points",
              "UPDATE snapshots SET reason = 'x'", "DELETE FROM settings",
              "TRUNCATE corrections"}) {
            for (const Raw* who : {&app, &superuser}) {
                const QSqlError error = who->exec(QLatin1String(statement));
                QVERIFY2(error.nativeErrorCode() == u"42501", qPrintable(error.text()));
            }
        }
        QVERIFY(app.exec("UPDATE calibrations SET operator = 'x'")
                    .text()
                    .contains(u"permission denied"));
        QVERIFY(superuser.exec("DELETE FROM calibrations").text().contains(u"append-only"));
        QCOMPARE(app.value("SELECT COUNT(*) FROM calibration_points").toInt(), 10);
    }

    void benchesRecordAtOnce() {
        REQUIRE_POSTGRES(*cluster_);
        const QString db = QStringLiteral("benches");
        QVERIFY(cluster_->freshDatabase(db));
        const QString address = cluster_->address(db);
        QVERIFY(RecordStore({.database = address}).status().usable());
        std::vector<std::unique_ptr<QProcess>> benches;
        for (int i = 0; i < Writers; ++i) {
            benches.push_back(std::make_unique<QProcess>());
            benches.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            benches.back()->start(QCoreApplication::applicationFilePath(),
                                  {QLatin1String(WriterMode), address, QString::number(i)});
        }
        for (const auto& bench : benches) {
            QVERIFY(bench->waitForFinished(240000));
            QCOMPARE(bench->exitCode(), 0);
        }
        const Raw raw(*cluster_, db, {});
        QCOMPARE(raw.value("SELECT COUNT(*) FROM calibrations").toInt(),
                 Writers * CalibrationsEach);
        QCOMPARE(raw.value("SELECT COUNT(DISTINCT certificate) FROM calibrations").toInt(),
                 Writers * CalibrationsEach);
        RecordStore reader({.database = address});
        QCOMPARE(reader.allHistory().size(), std::size_t{Writers * CalibrationsEach});
    }

    // db init makes the schema and grants; status tells the version; a server that does not
    // answer is 69, a db command without what it needs 64.
    void databaseCommands() {
        REQUIRE_POSTGRES(*cluster_);
        const QString cli =
            qEnvironmentVariable("TORANCAL_BIN_DIR") + QStringLiteral("/torancal-cli");
        if (!QFileInfo(cli).isExecutable())
            QSKIP("torancal-cli not found (TORANCAL_BIN_DIR)");
        const QString db = QStringLiteral("commands");
        QVERIFY(cluster_->freshDatabase(db));
        QVERIFY(cluster_->createRole(QStringLiteral("cli_app")));
        const auto run = [&cli](const QStringList& arguments) {
            QProcess process;
            process.start(cli, arguments);
            process.waitForFinished(60000);
            return std::pair{process.exitCode(),
                             QJsonDocument::fromJson(process.readAllStandardOutput()).object()};
        };
        const QString owner = QStringLiteral("--database=") + cluster_->address(db);
        const QString bench = QStringLiteral("--database=") + cluster_->address(db, "cli_app");
        QCOMPARE(run({"db", "status", bench, "--json"}).second.value("schemaVersion"), 0);
        QCOMPARE(run({"db", "init", owner, "--app-role", "cli_app", "--json"}).first, 0);
        const auto [code, status] = run({"db", "status", bench, "--json"});
        QCOMPARE(code, 0);
        QCOMPARE(status.value("schemaVersion"), status.value("latestSchemaVersion"));
        QCOMPARE(run({"history", bench}).first, 0);
        QTemporaryDir nowhere;
        QCOMPARE(run({"db", "status", "--database=host=" + nowhere.path() + " port=1"}).first, 69);
        for (const QStringList& wrong : {QStringList{"db", "init"},
                                         {"db", "status", owner, "--app-role", "x"},
                                         {"db", "drop", owner},
                                         {"ports", owner}})
            QCOMPARE(run(wrong).first, 64);
    }

    void writesFailWhileTheServerIsAway() {
        REQUIRE_POSTGRES(*cluster_);
        QTemporaryDir nowhere;
        RecordStore store(
            {.database = QStringLiteral("host=%1 port=1 dbname=x").arg(nowhere.path())});
        QCOMPARE(store.status().state, StoreState::Unreachable);
        const WriteResult written =
            store.record(calibrationOf(QStringLiteral("S1"), QDateTime::currentDateTimeUtc()));
        QCOMPARE(written.outcome, WriteOutcome::Failed);
        QVERIFY2(written.message.contains(nowhere.path()), qPrintable(written.message));
        QCOMPARE(store.pendingCount(), 0);
        QVERIFY(store.pendingDirectory().isEmpty());
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String(WriterMode))
        return recordCalibrations(arguments[2], arguments[3].toInt());
    LabDbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_labdb.moc"
