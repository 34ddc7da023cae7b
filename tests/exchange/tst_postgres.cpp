// Export and import on PostgreSQL, when a server is given in QOR_TEST_PG_URL
// (postgresql://user:password@host:port/dbname): there the statements run
// through QSqlQuery. Skipped otherwise.

#include "../pgstore.h"
#include "exchange/demodata.h"
#include "exchange/expclass.h"
#include "exchange/importer.h"
#include "fixture.h"
#include "shell/schema/schema.h"
#include "sections/takeover/takeover.h"
#include "shell/context.h"
#include "shell/tree/tree.h"
#include "verify/engine.h"

#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <thread>

using namespace exch;

class ExchangePostgres : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    static QList<qint64> declarations(dbClass &db)
    {
        QList<qint64> ids;
        QSqlQuery q = db.query(QStringLiteral("SELECT saID FROM SezAnag ORDER BY CodFisc, saID"));
        while (q.next())
            ids << q.value(0).toLongLong();
        return ids;
    }

private Q_SLOTS:
    void exportImportExport()
    {
        const QString url = qEnvironmentVariable("QOR_TEST_PG_URL");
        if (url.isEmpty())
            QSKIP("QOR_TEST_PG_URL not set");
        const QString built = freshPgStore(url, QStringLiteral("pgexchange"), QStringLiteral("2.01.00"));
        QVERIFY2(built.isEmpty(), qPrintable(built));

        qorClass app(dir.path());
        ScriptedMessages msg;
        dbClass db(app, msg);
        db.setCurrentPath(url);
        QVERIFY(db.connect());
        demo::Options o;
        o.declarations = 3;
        o.everySection = true;
        o.withErrors = false;
        QString error;
        QVERIFY2(demo::generate(db, o, nullptr, &error), qPrintable(error));
        const QString first = dir.filePath(QStringLiteral("pg1.000"));
        QCOMPARE(exportDeclarations(db, msg, first, declarations(db)), ExportResult::Done);
        QVERIFY2(msg.shown.isEmpty(), qPrintable(msg.texts().join(u'\n')));

        // The same file into an SQLite database gives the same rows.
        TestDb lite(dir.path(), QStringLiteral("lite.db"));
        QVERIFY(lite.ok);
        QCOMPARE(importFile(lite.db, lite.msg, first).imported, 3);

        // Emptied and loaded again from the file: the declarations come back whole.
        QVERIFY(db.execute(QStringLiteral("DELETE FROM SezAnag")));
        QVERIFY(db.execute(QStringLiteral("DELETE FROM Ditte")));
        const ImportResult r = importFile(db, msg, first);
        QVERIFY2(r.status == ImportResult::Done, qPrintable(r.check.text() + msg.texts().join(u'\n')));
        QCOMPARE(r.imported, 3);
        // The server knows the new rows at once: its statistics count them.
        for (const char *t : {"sezanag", "modrif", "ditte"})
            QVERIFY2(db.scalar(QStringLiteral("SELECT reltuples FROM pg_class WHERE relname = '%1'").arg(QLatin1String(t))).toDouble() ==
                         db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t)).toDouble(),
                     t);
        for (const char *t : {"ModRif", "RecModVfu", "ModImb", "SezRaee", "Ditte"})
            QVERIFY2(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t)).toLongLong() ==
                         lite.db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t)).toLongLong(),
                     t);
        // Loaded twice: nothing is added the second time.
        const ImportResult again = importFile(db, msg, first);
        QCOMPARE(again.skipped, 3);

        const QString second = dir.filePath(QStringLiteral("pg2.000"));
        QCOMPARE(exportDeclarations(db, msg, second, declarations(db)), ExportResult::Done);
        QCOMPARE(masked(readAll(second), false), masked(readAll(first), false));
        QVERIFY(msg.shown.isEmpty());

        // The tree reads the same declarations on both stores.
        auto trees = [](const QSqlDatabase &c) {
            QStringList out;
            tree::Reader r(c, {2, {}, {}});
            r.selectAll();
            while (const tree::Node *n = r.next())
                out << tree::dump(*n).join(u'\n');
            return r.failed() ? QStringList{r.error()} : out;
        };
        const QStringList pgTrees = trees(db.current());
        QVERIFY2(pgTrees.size() == 3, qPrintable(pgTrees.join(u'\n').left(2000)));
        QCOMPARE(pgTrees, trees(lite.db.current()));

        // Verification reads the same rows on both stores: the same report.
        auto report = [&](dbClass &store, Messages &m, const QString &name) {
            verify::Engine e(store, m);
            const QString path = dir.filePath(name);
            if (!e.openReport(path))
                return QByteArray();
            e.run(verify::Mode::All, 0, true, false);
            return e.failed() || e.progress().total != 3 ? QByteArray() : readAll(path);
        };
        const QByteArray onPg = report(db, msg, QStringLiteral("pg.txt"));
        QVERIFY(!onPg.isEmpty());
        QCOMPARE(onPg, report(lite.db, lite.msg, QStringLiteral("lite.txt")));
    }

    // Last year's declarations taken over, with their structure, into a
    // database on the server: the trees arrive whole (quantities emptied),
    // and a second run adds nothing.
    void takeoverOntoPostgres()
    {
        const QString url = qEnvironmentVariable("QOR_TEST_PG_URL");
        if (url.isEmpty())
            QSKIP("QOR_TEST_PG_URL not set");
        const QString built = freshPgStore(url, QStringLiteral("pgtakeover"), QStringLiteral("2.01.00"));
        QVERIFY2(built.isEmpty(), qPrintable(built));
        QString prev;
        QList<qint64> ids;
        {
            TestDb last(dir.path(), QStringLiteral("last-year.db"));
            QVERIFY(last.ok);
            demo::Options o;
            o.declarations = 3;
            o.everySection = true;
            QVERIFY(demo::generate(last.db, o, &ids));
            prev = last.path;
        }
        qorClass app(dir.path());
        ScriptedMessages msg;
        dbClass db(app, msg);
        db.setCurrentPath(url);
        db.setPreviousPath(prev);
        QVERIFY(db.connect());
        AppContext ctx{app, db, msg};
        const takeover::Result r = takeover::run(ctx, ids, {true, false});
        QVERIFY2(r.status == takeover::Result::Done, qPrintable(msg.texts().join(u'\n')));
        QCOMPARE(r.taken, 3);

        // The declaration row itself is renewed for the new year (dates,
        // export state): its schede are what must arrive unchanged.
        const tree::Ignore quantities = [](const schema::Table &t, const schema::Column &c) {
            return c.type == schema::Type::Qty || t.name == QLatin1String("SezAnag");
        };
        tree::Reader was(db.previous()), now(db.current());
        was.selectAll();
        now.selectAll();
        int compared = 0;
        for (const tree::Node *a = was.next(), *b = now.next(); a || b; a = was.next(), b = now.next()) {
            QVERIFY(a && b);
            const QString diff = tree::difference(*a, *b, quantities);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
            ++compared;
        }
        QVERIFY2(!was.failed() && !now.failed(), qPrintable(was.error() + now.error()));
        QCOMPARE(compared, 3);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ModRif WHERE qtaMod IS NOT NULL")).toInt(), 0);

        const takeover::Result again = takeover::run(ctx, ids, {true, false});
        QCOMPARE(again.status, takeover::Result::Done);
        QCOMPARE(again.taken, 0);
        QCOMPARE(again.skipped, 3);
    }

    // Two stations import the same file at the same time: the test for a
    // declaration already present and the insert are one step against other
    // stations, so each declaration is loaded once.
    void concurrentImportsLoadOnce()
    {
        const QString url = qEnvironmentVariable("QOR_TEST_PG_URL");
        if (url.isEmpty())
            QSKIP("QOR_TEST_PG_URL not set");
        const QString built = freshPgStore(url, QStringLiteral("pgconcurrent"), QStringLiteral("2.01.00"));
        QVERIFY2(built.isEmpty(), qPrintable(built));
        TestDb src(dir.path(), QStringLiteral("concurrent.db"));
        QVERIFY(src.ok);
        demo::Options o;
        o.declarations = 4;
        o.withErrors = false;
        QVERIFY(demo::generate(src.db, o, nullptr));
        const QString file = dir.filePath(QStringLiteral("concurrent.000"));
        QCOMPARE(exportDeclarations(src.db, src.msg, file, declarations(src.db)), ExportResult::Done);

        // Each station on its own thread and connection; the first lingers
        // after loading its first declaration, not yet committed, so that the
        // second starts meanwhile.
        ImportResult results[2];
        std::atomic<bool> firstStarted{false};
        auto station = [&](int n) {
            qorClass app(dir.path());
            ScriptedMessages msg;
            dbClass db(app, msg);
            db.setCurrentPath(url);
            if (!db.connect())
                return;
            results[n] = importFile(db, msg, file, [&](qint64 done, qint64) {
                if (n == 0 && done > 0 && !firstStarted) {
                    firstStarted = true;
                    QThread::msleep(400);
                }
                return true;
            });
        };
        std::thread a(station, 0);
        while (!firstStarted)
            QThread::msleep(5);
        std::thread b(station, 1);
        a.join();
        b.join();
        QCOMPARE(results[0].status, ImportResult::Done);
        QCOMPARE(results[1].status, ImportResult::Done);
        QCOMPARE(results[0].imported + results[1].imported, 4);
        QCOMPARE(results[0].skipped + results[1].skipped, 4);

        qorClass app(dir.path());
        ScriptedMessages msg;
        dbClass db(app, msg);
        db.setCurrentPath(url);
        QVERIFY(db.connect());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SezAnag")).toInt(), 4);
    }
};

QOR_PG_TEST_MAIN(ExchangePostgres)
#include "tst_postgres.moc"
