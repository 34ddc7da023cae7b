// What the data layer refuses and how it says so: files that are not our
// databases are never written, damaged ones are refused before long work,
// every library failure reaches the user in Italian, a run that met one
// does not end with success, the settings file keeps what is not ours, and
// the archive can be copied. Commands run through the real executable.

#include "../testutil.h"
#include "shell/backup.h"
#include "shell/dberror.h"
#include "shell/dbclass.h"
#include "shell/messages.h"
#include "shell/schema/schema.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <cstdio>

namespace {

const QString notOurs = QStringLiteral("Attenzione, il file selezionato non è un database QOR 2019.");

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs statements on a SQLite file outside the program.
void sqlOn(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString &s : statements)
            QVERIFY2(q.exec(s), qPrintable(s + u' ' + q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

struct Run {
    int code = -1;
    QString out, err;
};

} // namespace

class TestRefusals : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString good_, demo_, file000_;

    Run qor(const QStringList &args, const QString &dataFolder = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QOR_DATA"), dataFolder.isEmpty() ? dir_.filePath(QStringLiteral("data")) : dataFolder);
        env.insert(QStringLiteral("QOR_REFDATA"), testutil::refdataFolder());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QOR_EXE), args);
        Run r;
        if (!p.waitForFinished(120000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString copyOfGood(const QString &name)
    {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        if (!QFile::copy(good_, path))
            qWarning("copy failed");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // Every command that opens a database, with what it needs besides it.
    QList<QStringList> commandsOn(const QString &db)
    {
        const QString d = QStringLiteral("--db");
        return {{QStringLiteral("verify"), d, db, QStringLiteral("--tutte")},
                {QStringLiteral("export"), d, db, QStringLiteral("--out"), dir_.filePath(QStringLiteral("x.000")),
                 QStringLiteral("--provincia"), QStringLiteral("RM")},
                {QStringLiteral("import"), d, db, file000_},
                {QStringLiteral("print"), d, db, QStringLiteral("--elenco"), QStringLiteral("--out"),
                 dir_.filePath(QStringLiteral("x.pdf"))},
                {QStringLiteral("riporta"), d, db},
                {QStringLiteral("backup"), d, db, QStringLiteral("--out"), dir_.filePath(QStringLiteral("never.db"))}};
    }

    // Connects to path as the current database and checks it as a chosen
    // file: both must refuse it. Returns the texts shown.
    QStringList connectAndCheck(const QString &path)
    {
        qorClass app(dir_.path());
        ScriptedMessages msg;
        dbClass db(app, msg);
        db.setCurrentPath(path);
        if (db.connect() || db.checkChosenFile(path, false))
            return {QStringLiteral("accettato")};
        return msg.texts();
    }

private Q_SLOTS:
    void initTestCase()
    {
        dbClass::busyTimeoutMs = 200;
        good_ = testutil::freshDatabase(dir_, QStringLiteral("good.db"));
        // A database with declarations and their exchange file.
        const Run demo = qor({QStringLiteral("demo"), QStringLiteral("--dir"), dir_.filePath(QStringLiteral("demo"))});
        QCOMPARE(demo.code, 0);
        demo_ = dir_.filePath(QStringLiteral("demo/demo.db"));
        file000_ = dir_.filePath(QStringLiteral("demo/Qor2019.000"));
        QVERIFY(QFileInfo::exists(file000_));
    }

    void filesThatAreNotOursAreRefusedAndNeverWritten_data()
    {
        QTest::addColumn<QString>("path");
        writeFile(dir_.filePath(QStringLiteral("zero.db")), {});
        QTest::newRow("zero bytes") << dir_.filePath(QStringLiteral("zero.db"));
        writeFile(dir_.filePath(QStringLiteral("note.txt")), QByteArray("città, note e appunti\n").repeated(50));
        QTest::newRow("text") << dir_.filePath(QStringLiteral("note.txt"));
        const QString foreign = dir_.filePath(QStringLiteral("foreign.db"));
        QFile::remove(foreign);
        sqlOn(foreign, {QStringLiteral("CREATE TABLE Rubrica (nome TEXT)"),
                        QStringLiteral("INSERT INTO Rubrica VALUES ('Rossi')")});
        QTest::newRow("foreign SQLite") << foreign;
        // One of the eleven tables missing, each in turn.
        for (const QString &t : schema::requiredTables()) {
            const QString path = copyOfGood(QStringLiteral("without-%1.db").arg(t));
            sqlOn(path, {QStringLiteral("PRAGMA foreign_keys = OFF"), QStringLiteral("DROP TABLE ") + t});
            QTest::newRow(qPrintable(QStringLiteral("without ") + t)) << path;
        }
    }

    void filesThatAreNotOursAreRefusedAndNeverWritten()
    {
        QFETCH(QString, path);
        const QByteArray before = hashOf(path);
        // The whole set of commands on the first files; one command on each
        // table missing (the check is the same routine).
        QList<QStringList> commands = commandsOn(path);
        if (QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("without ")))
            commands = {commands.first()};
        for (const QStringList &args : commands) {
            const Run r = qor(args);
            QVERIFY2(r.code == 1, qPrintable(args.first() + u' ' + QString::number(r.code) + u' ' + r.err));
            QVERIFY2(r.err.contains(notOurs), qPrintable(args.first() + u' ' + r.err));
            QCOMPARE(hashOf(path), before);
        }
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("never.db"))));

        // The program's own connect and the chosen-file check say the same.
        QCOMPARE(connectAndCheck(path), QStringList({notOurs, notOurs}));
        QCOMPARE(hashOf(path), before);
    }

    void aMissingFileIsNeverCreated()
    {
        const QString path = dir_.filePath(QStringLiteral("assente.db"));
        for (const QStringList &args : commandsOn(path))
            QCOMPARE(qor(args).code, 1);
        const QStringList shown = connectAndCheck(path);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.last().startsWith(dberror::sentence(dberror::Kind::CantOpen)));
    }

    void aDamagedDatabaseIsRefusedBeforeLongWork()
    {
        const QString path = dir_.filePath(QStringLiteral("damaged.db"));
        QFile::remove(path);
        QVERIFY(QFile::copy(demo_, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            // Garble the cells of the last pages, where the declarations are;
            // the header and the table list stay readable.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            for (qint64 page = size - 10 * 4096; page < size - 2 * 4096; page += 4096) {
                f.seek(page + 100);
                f.write(QByteArray(600, '\xff'));
            }
        }
        const QByteArray before = hashOf(path);
        const QString damaged = dberror::sentence(dberror::Kind::Damaged);
        QList<QStringList> commands = commandsOn(path);
        for (const QStringList &args : commands) {
            const QString c = args.first();
            if (c != QLatin1String("export") && c != QLatin1String("import") && c != QLatin1String("riporta"))
                continue;
            const Run r = qor(args);
            QVERIFY2(r.code == 1, qPrintable(c + u' ' + r.err));
            QVERIFY2(r.err.contains(damaged), qPrintable(c + u' ' + r.err));
            QVERIFY2(r.err.contains(QStringLiteral("Dettaglio: database disk image is malformed")), qPrintable(r.err));
            QCOMPARE(hashOf(path), before);
        }
    }

    // Each failure made for real, with the sentence the user reads and the
    // library's words kept as the detail.
    void libraryFailuresInItalian()
    {
        qorClass app(dir_.path());
        ScriptedMessages msg;
        dbClass db(app, msg);
        db.setCurrentPath(copyOfGood(QStringLiteral("failures.db")));
        QVERIFY(db.connect());
        auto expect = [&msg](dberror::Kind kind) {
            const QStringList lines = msg.last().split(u'\n');
            QCOMPARE(lines.value(0), dberror::sentence(kind));
            QVERIFY2(lines.value(1).startsWith(QStringLiteral("Dettaglio: ")), qPrintable(msg.last()));
            msg.clear();
        };
        const QString insert = QStringLiteral("INSERT INTO Ditte (CodFisc, RagSoc) VALUES (?, ?)");

        // Locked by another station.
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(db.currentPath());
            QVERIFY(other.open());
            QSqlQuery lock(other);
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(!db.execute(insert, {QStringLiteral("01234567890"), QStringLiteral("A")}));
            expect(dberror::Kind::Busy);
            lock.exec(QStringLiteral("ROLLBACK"));
            lock = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));

        // Read only.
        QVERIFY(db.execute(QStringLiteral("PRAGMA query_only = ON")));
        QVERIFY(!db.execute(insert, {QStringLiteral("01234567891"), QStringLiteral("B")}));
        expect(dberror::Kind::ReadOnly);
        QVERIFY(db.execute(QStringLiteral("PRAGMA query_only = OFF")));

        // Disk full: the file may not grow any more.
        const qint64 pages = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        QVERIFY(db.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        bool full = false;
        for (int i = 0; i < 5000 && !full; ++i)
            full = !db.execute(insert, {QStringLiteral("X%1").arg(i, 10, 10, QLatin1Char('0')), QString(400, u'r')});
        QVERIFY(full);
        expect(dberror::Kind::DiskFull);

        // A folder where the file should be.
        QVERIFY(!db.checkChosenFile(dir_.path(), false));
        expect(dberror::Kind::CantOpen);

        // The server of a PostgreSQL address does not answer; its password is
        // never shown.
        if (QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            db.setCurrentPath(QStringLiteral("postgresql://qor:segreto@127.0.0.1:1/qor"));
            QVERIFY(!db.connect());
            QVERIFY2(!msg.last().contains(QStringLiteral("segreto")), qPrintable(msg.last()));
            expect(dberror::Kind::Unreachable);
            const Run r = qor({QStringLiteral("init"), QStringLiteral("postgresql://qor:segreto@127.0.0.1:1/qor")});
            QCOMPARE(r.code, 1);
            QVERIFY(r.err.contains(dberror::sentence(dberror::Kind::Unreachable)));
            QVERIFY(!(r.out + r.err).contains(QStringLiteral("segreto")));
            QVERIFY(QDir(dir_.filePath(QStringLiteral("data"))).entryList({QStringLiteral("*segreto*")}).isEmpty());
        }
    }

    // A failure in the middle of a run that goes on after it still makes
    // the command fail.
    void aRunThatMetADatabaseErrorDoesNotSucceed()
    {
        const QString path = copyOfGood(QStringLiteral("trigger.db"));
        sqlOn(path, {QStringLiteral("CREATE TRIGGER nofull BEFORE INSERT ON Ditte "
                                    "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END")});
        const Run r = qor({QStringLiteral("import"), QStringLiteral("--db"), path, file000_});
        QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(dberror::sentence(dberror::Kind::DiskFull)), qPrintable(r.err));
    }

    void settingsKeepEveryByteNotOurs()
    {
        const QString data = dir_.filePath(QStringLiteral("ini"));
        QVERIFY(QDir().mkpath(data));
        const QString ini = data + QStringLiteral("/qor2019.ini");
        // Windows code page, LF line ends, comments, a foreign section, keys
        // in their own order and case, no line end at the end.
        const QByteArray original = "; impostazioni di Qor\n[Qor]\nBox=Qor citt\xe0 di Forl\xec\n"
                                    "sa1id=7\n\n[Altro]\nchiave = valore \x80\n[Qor2019]\n"
                                    "; il database\nPATH=/vecchio/percorso.db";
        writeFile(ini, original);
        const Run r = qor({QStringLiteral("init")}, data);
        QCOMPARE(r.code, 0);
        QCOMPARE(readFile(ini), original.left(original.lastIndexOf('=') + 1) + QFile::encodeName(data)
                                    + "/Qor2019.db");

        // A new section goes at the end, with the file's own line end.
        writeFile(ini, "[Qor]\r\nBox=Citt\xe0\r\n");
        QFile::remove(data + QStringLiteral("/Qor2019.db"));
        QCOMPARE(qor({QStringLiteral("init")}, data).code, 0);
        QCOMPARE(readFile(ini), "[Qor]\r\nBox=Citt\xe0\r\n\r\n[Qor2019]\r\nPath=" + QFile::encodeName(data)
                                    + "/Qor2019.db\r\n");
        qorClass app(data);
        QCOMPARE(app.boxTitle(), QStringLiteral("Città"));
    }

    void aSettingsFolderIsRefused()
    {
        const QString data = dir_.filePath(QStringLiteral("inifolder"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/qor2019.ini")));
        for (const QStringList &args : {QStringList{QStringLiteral("init")},
                                        QStringList{QStringLiteral("verify"), QStringLiteral("--db"), good_,
                                                    QStringLiteral("--tutte")}}) {
            const Run r = qor(args, data);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QStringLiteral("è una cartella")), qPrintable(r.err));
        }
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/Qor2019.db")));
    }

    void backupIsAWholeDatabase()
    {
        const QString out = dir_.filePath(QStringLiteral("copia.db"));
        Run r = qor({QStringLiteral("backup"), QStringLiteral("--db"), demo_, QStringLiteral("--out"), out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The copy is one of ours, with every row of every table.
        qorClass app(dir_.path());
        ScriptedMessages msg;
        dbClass a(app, msg), b(app, msg);
        a.setCurrentPath(demo_);
        b.setCurrentPath(out);
        QVERIFY(a.connect() && b.connect());
        QVERIFY(b.checkIntegrity());
        for (const schema::Table &t : schema::tables())
            QCOMPARE(b.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t.name).toLongLong(),
                     a.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t.name).toLongLong());
        QVERIFY(msg.shown.isEmpty());

        // An existing file is not overwritten by the command, nor is a
        // PostgreSQL archive copied.
        const QByteArray copy = hashOf(out);
        r = qor({QStringLiteral("backup"), QStringLiteral("--db"), good_, QStringLiteral("--out"), out});
        QCOMPARE(r.code, 1);
        QCOMPARE(hashOf(out), copy);
        r = qor({QStringLiteral("backup"), QStringLiteral("--db"), QStringLiteral("postgresql://u:pw@h/d"),
                 QStringLiteral("--out"), dir_.filePath(QStringLiteral("pg.db"))});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("copie di sicurezza del server")));

        // The copy may not take the place of the archive itself.
        QVERIFY(!backup::copyArchive(a, msg, demo_));
        QCOMPARE(msg.shown.size(), 1);
    }

    // qor init on a PostgreSQL address: the schema and the reference data in
    // that database, once; what goes wrong said in Italian, no password shown.
    void postgresInit()
    {
        const QString url = qEnvironmentVariable("QOR_TEST_PG_URL");
        if (url.isEmpty())
            QSKIP("QOR_TEST_PG_URL not set (make test-pg)");
        {
            QSqlError e;
            QVERIFY2(dbClass::openStore(url, QStringLiteral("pgclean"), false, &e), qPrintable(e.text()));
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("pgclean")));
            for (auto it = schema::tables().rbegin(); it != schema::tables().rend(); ++it)
                QVERIFY(q.exec(QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(it->name)));
        }
        dbClass::closeStore(QStringLiteral("pgclean"));
        const QString password = QUrl(url).password();
        const QString data = dir_.filePath(QStringLiteral("pgdata"));

        Run r = qor({QStringLiteral("init"), url}, data);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(password.isEmpty() || !(r.out + r.err).contains(u':' + password + u'@'));
        QVERIFY(r.out.contains(QStringLiteral(":***@")));
        qorClass app(data);
        ScriptedMessages msg;
        dbClass db(app, msg);
        db.setCurrentPath(url);
        QVERIFY(db.connect());
        QCOMPARE(db.dbVersion(), schema::dbVersion());
        QVERIFY(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Comuni")).toInt() > 7000);
        db.disconnect();
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/qor2019.ini")));

        r = qor({QStringLiteral("init"), url}, data);
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("contiene già delle tabelle")));

        QUrl wrong(url);
        wrong.setPassword(QStringLiteral("sbagliata-%1").arg(QCoreApplication::applicationPid()));
        r = qor({QStringLiteral("init"), wrong.toString()}, data);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(dberror::sentence(dberror::Kind::BadLogin)), qPrintable(r.err));
        QVERIFY(!r.err.contains(wrong.password()));
        QUrl missing(url);
        missing.setPath(QStringLiteral("/qor_inesistente"));
        r = qor({QStringLiteral("init"), missing.toString()}, data);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(dberror::sentence(dberror::Kind::NoDatabase)), qPrintable(r.err));
    }

    void passwordsAreMasked()
    {
        QCOMPARE(dberror::maskPassword(QStringLiteral("Database non trovato: postgresql://qor:s3gr%40to@db.lan:5432/q")),
                 QStringLiteral("Database non trovato: postgresql://qor:***@db.lan:5432/q"));
        QCOMPARE(dberror::maskPassword(QStringLiteral("host=a password='x y' user=b")),
                 QStringLiteral("host=a password=*** user=b"));
        QCOMPARE(dberror::maskPassword(QStringLiteral("/home/a:b/file.db")), QStringLiteral("/home/a:b/file.db"));
    }
};

// Run alone for the PostgreSQL part ("postgresInit") without a server given,
// the test counts as skipped, not passed.
int main(int argc, char **argv)
{
    bool pgOnly = false;
    for (int i = 1; i < argc; ++i)
        pgOnly = pgOnly || qstrcmp(argv[i], "postgresInit") == 0;
    if (pgOnly && qEnvironmentVariableIsEmpty("QOR_TEST_PG_URL")) {
        std::puts("QOR_TEST_PG_URL not set: no PostgreSQL server to test against");
        return QOR_TEST_SKIP_CODE;
    }
    QCoreApplication app(argc, argv);
    TestRefusals tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "test_refusals.moc"
