#pragma once
// The database object: owns the current-year connection (read and write) and
// the previous-year connection (read only), remembers where the two databases
// are, opens and checks them, and runs statements with bound parameters.
//
// A database is addressed by a path: a file path means an SQLite file (the
// embedded default); "postgresql://user:password@host:port/dbname" means a
// PostgreSQL database (the shared multi-user option).

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class qorClass;
class Messages;

class dbClass {
public:
    enum class Which { Current, Previous };

    dbClass(qorClass &app, Messages &msg);
    ~dbClass();
    dbClass(const dbClass &) = delete;
    dbClass &operator=(const dbClass &) = delete;

    qorClass &app() const { return app_; }
    Messages &messages() const { return msg_; }

    QString currentPath() const { return currentPath_; }
    void setCurrentPath(const QString &p) { currentPath_ = p; }
    QString previousPath() const { return previousPath_; }
    void setPreviousPath(const QString &p) { previousPath_ = p; }

    bool isCurrentOpen() const;
    bool isPreviousOpen() const;

    // Opens both databases: closes what is open; with no current path the
    // program runs without a database (false). A missing database engine shows
    // its message and sets engineMissing(): the caller ends the program. Any
    // other failure is reported with the place "Connessione database QOR"
    // (previous year: "Connessione database QOR anno precedente"; the program
    // then goes on without it). Stamps an older version to "2.01.00".
    bool connect();
    void disconnect();
    bool engineMissing() const { return engineMissing_; }

    QString dbVersion() const { return dbVersion_; }
    QVariant dbType() const { return dbType_; }
    bool stampVersion();

    // Runs one statement on the current connection; on failure reports it
    // with an empty place and returns false.
    bool execute(const QString &sql, const QVariantList &params = {});
    // Runs a query; ok is false (and the failure reported) when it fails.
    QSqlQuery query(const QString &sql, const QVariantList &params = {},
                    Which which = Which::Current, bool *ok = nullptr);
    // First column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const QVariantList &params = {},
                    Which which = Which::Current);

    // Adds a row and returns its counter key (0 for tables without one,
    // -1 on failure, reported).
    qint64 insertRow(const QString &table, const QVariantMap &values);
    // Updates the row whose key column equals key.
    bool updateRow(const QString &table, const QString &keyColumn, const QVariant &key,
                   const QVariantMap &values);

    struct Municipality {
        bool found = false;
        QString comDesc, comCap, prvDesc, prvSigla;
    };
    Municipality municipality(int prvIstat, int comIstat, Which which = Which::Current);

    // Checks that a chosen file is a database of this program (eleven
    // tables). Shows the messages; true when the file may be used. The
    // file is only read.
    bool checkChosenFile(const QString &path, bool previousYear);

    // Cheap check of the current database before a long run that reads or
    // writes much of it (import, export, takeover): SQLite's quick_check. A
    // damaged database is reported (general error report) and false.
    bool checkIntegrity();

    // Stores a confirmed choice of databases in the settings file; a changed
    // current path resets the remembered declaration. Then connects.
    bool applyChoice(const QString &current, const QString &previous);

    QSqlDatabase current() const;
    QSqlDatabase previous() const;
    QSqlDatabase database(Which w) const { return w == Which::Current ? current() : previous(); }

    // Low-level helpers shared with the template builder and the tests.
    static bool isPostgresUrl(const QString &path);
    static QString driverFor(const QString &path);
    // Opens a store under a connection name; no messages. error gets the
    // failure; engineMissing is set when the Qt driver is not installed.
    static bool openStore(const QString &path, const QString &connection, bool readOnly,
                          QSqlError *error, bool *engineMissing = nullptr, int busyMs = 5000);
    static void closeStore(const QString &connection);
    static qint64 errorCode(const QSqlError &e);
    static bool bindAll(QSqlQuery &q, const QVariantList &params);
    // The current row of a query as column -> value, names as the store gives
    // them (PostgreSQL in lower case: read them case-insensitively).
    static QVariantMap rowMap(const QSqlQuery &q);
    // Whether a forward-only query may stream its rows while other queries run
    // on the same connection: true on SQLite; on PostgreSQL a streaming query
    // is cut off by the next one, so its rows are fetched whole.
    static bool streams(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QSQLITE"); }

    // Text shown when the database engine is not installed.
    static QString engineMissingText(const QString &description);

    // Busy timeout (ms) for SQLite files in use by another program.
    static int busyTimeoutMs;

private:
    static bool isNotADatabase(const QSqlError &e);
    void refuseNotOurs(bool previousYear);
    void reportEngineMissing(const QString &description);
    void reportSqlError(const QString &place, const QSqlError &e, const QString &sql);

    qorClass &app_;
    Messages &msg_;
    QString currentPath_, previousPath_;
    QString dbVersion_;
    QVariant dbType_;
    bool engineMissing_ = false;
    QString curConn_, prevConn_;
};
