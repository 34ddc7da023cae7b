// The same schema on PostgreSQL, when a server is given in QOR_TEST_PG_URL
// (postgresql://user:password@host:port/dbname). Skipped otherwise.

#include "../pgstore.h"
#include "refdata/template.h"
#include "shell/dbclass.h"
#include "shell/messages.h"
#include "shell/qorclass.h"
#include "shell/qty.h"
#include "shell/schema/schema.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestPostgres : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void schemaAndRoundTrip()
    {
        const QString url = qEnvironmentVariable("QOR_TEST_PG_URL");
        if (url.isEmpty())
            QSKIP("QOR_TEST_PG_URL not set");
        QTemporaryDir dir;
        qorClass app(dir.path());
        ScriptedMessages msg;
        const QString built = freshPgStore(url, QStringLiteral("pgsetup"), QStringLiteral("2.00.00"));
        QVERIFY2(built.isEmpty(), qPrintable(built));

        QVERIFY(msg.shown.isEmpty());
        dbClass db(app, msg);
        QVERIFY(db.checkChosenFile(url, false));
        db.setCurrentPath(url);
        QVERIFY(db.connect());
        QCOMPARE(db.dbVersion(), QStringLiteral("2.01.00"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Comuni")).toInt(), 8194);
        QCOMPARE(db.municipality(58, 91).comDesc, QStringLiteral("ROMA"));

        const qint64 sa = db.insertRow(QStringLiteral("SezAnag"), {{QStringLiteral("CodFisc"), QStringLiteral("01234567890")},
                                                                   {QStringLiteral("RagSoc"), QStringLiteral("L'OFFICINA SRL")}});
        QVERIFY(sa > 0);
        const qint64 rif = db.insertRow(QStringLiteral("SezRif"), {{QStringLiteral("saID"), sa}, {QStringLiteral("rifCod"), QStringLiteral("150101")},
                                                                   {QStringLiteral("qtaProd"), Qty::fromMilli(9999999999).toStore()},
                                                                   {QStringLiteral("umiProd"), 2}});
        QVERIFY(rif > 0);
        QVERIFY(db.insertRow(QStringLiteral("ModRif"), {{QStringLiteral("rifID"), rif}, {QStringLiteral("tipoMod"), 1}}) > 0);
        QCOMPARE(Qty::fromStore(db.scalar(QStringLiteral("SELECT qtaProd FROM SezRif WHERE rifID = ?"), {rif})).toMilli(),
                 qint64(9999999999));
        QCOMPARE(db.scalar(QStringLiteral("SELECT RagSoc FROM SezAnag WHERE saID = ?"), {sa}).toString(),
                 QStringLiteral("L'OFFICINA SRL"));
        QVERIFY(db.execute(QStringLiteral("DELETE FROM SezAnag WHERE saID = ?"), {sa}));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ModRif")).toInt(), 0);
        QVERIFY(msg.shown.isEmpty());
    }
};

QOR_PG_TEST_MAIN(TestPostgres)
#include "test_postgres.moc"
