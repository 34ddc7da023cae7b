#include "shell/cli.h"

#include "refdata/template.h"
#include "shell/backup.h"
#include "shell/dberror.h"
#include "shell/schema/schema.h"
#include "shell/startup.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace cli {

void err(const QString &s)
{
    const QByteArray b = dberror::maskPassword(s + u'\n').toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

void out(const QString &s)
{
    const QByteArray b = dberror::maskPassword(s + u'\n').toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
}

QString takeOption(QStringList &args, const QString &name)
{
    const int i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return {};
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

bool takeFlag(QStringList &args, const QString &name)
{
    return args.removeAll(name) > 0;
}

bool Session::open(const QString &path)
{
    if (const QString problem = app.settingsProblem(); !problem.isEmpty()) {
        err(problem);
        return false;
    }
    if (!path.isEmpty()) {
        if (!dbClass::isPostgresUrl(path) && !QFileInfo::exists(path)) {
            err(QStringLiteral("Database non trovato: ") + path);
            return false;
        }
        db.setCurrentPath(path);
    } else if (db.currentPath().isEmpty()) {
        err(QStringLiteral("Nessun database indicato: usare --db PERCORSO oppure qor init."));
        return false;
    }
    app.ensureDataFolder();
    msg.setLogFile(app.logPath());
    return db.connect();
}

namespace {

// Builds the schema and the reference data in an existing, empty PostgreSQL
// database. A database already holding any of the program's tables is left
// alone.
int initPostgres(const QString &url, const QString &refdataFolder)
{
    const QString conn = QStringLiteral("qor_init_pg");
    QSqlError e;
    if (!dbClass::openStore(url, conn, false, &e)) {
        const dberror::Explained x = dberror::explainDatabase(dbClass::errorCode(e), e.text(), {});
        err(x.text);
        err(x.detail);
        return Refused;
    }
    QString error;
    bool refused = false;
    {
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        QStringList present;
        QStringList mine;
        for (const schema::Table &t : schema::tables())
            mine << t.name.toLower();
        for (const QString &t : db.tables(QSql::Tables))
            if (mine.contains(t.section(u'.', -1).toLower()))
                present << t;
        if (!present.isEmpty()) {
            refused = true;
            const QString some = present.mid(0, 4).join(QStringLiteral(", "))
                                 + (present.size() > 4 ? QStringLiteral(", …") : QString());
            error = QStringLiteral("Attenzione, il database indicato contiene già delle tabelle del "
                                   "programma (%1): la creazione è stata annullata. Indicare un "
                                   "database vuoto.")
                        .arg(some);
        } else {
            // Tables are created in one transaction; the reference data in
            // its own; a failure afterwards drops what was created.
            bool ok = db.transaction() && refdata::createSchema(db, &error);
            ok = ok ? db.commit() : (db.rollback(), false);
            const bool built = ok;
            ok = ok && refdata::loadReferenceData(db, refdataFolder, &error)
                 && refdata::seedCodRegCE(db, &error);
            if (ok) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("INSERT INTO Config (CnfDbVer, CnfType) VALUES (?, 0)"));
                q.addBindValue(schema::dbVersion());
                ok = q.exec();
                if (!ok)
                    error = q.lastError().text();
            }
            if (!ok && error.isEmpty())
                error = db.lastError().text();
            if (!ok && built) {
                QSqlQuery q(db);
                for (auto it = schema::tables().rbegin(); it != schema::tables().rend(); ++it)
                    q.exec(QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(it->name));
            }
            if (ok)
                error.clear();
        }
    }
    dbClass::closeStore(conn);
    if (refused) {
        err(error);
        return Refused;
    }
    if (!error.isEmpty()) {
        const dberror::Explained x = dberror::explainDatabase(0, error, {});
        err(QStringLiteral("Creazione del database non riuscita."));
        err(x.text);
        err(x.detail);
        return Refused;
    }
    return Ok;
}

} // namespace

int init(QStringList args)
{
    if (args.size() > 1 || (args.size() == 1 && args.first().startsWith(u'-'))) {
        err(QStringLiteral("Uso: qor init [PERCORSO | postgresql://UTENTE:PASSWORD@SERVER/DATABASE]"));
        return Usage;
    }
    qorClass app;
    if (const QString problem = app.settingsProblem(); !problem.isEmpty()) {
        err(problem);
        return Refused;
    }
    QString path = args.value(0);
    if (dbClass::isPostgresUrl(path)) {
        const int rc = initPostgres(path, app.refdataFolder());
        if (rc == Ok)
            out(QStringLiteral("Creato il database ") + dberror::maskPassword(path));
        return rc;
    }
    const bool remember = path.isEmpty();
    if (remember) {
        if (!app.ensureDataFolder()) {
            err(QStringLiteral("Impossibile creare la cartella dei dati: ") + app.dataFolder());
            return Refused;
        }
        path = app.defaultDatabasePath();
    }
    QString error;
    if (!refdata::createDatabase(path, app.refdataFolder(), &error)) {
        err(QStringLiteral("Creazione del database non riuscita: ") + error);
        return Refused;
    }
    out(QStringLiteral("Creato il database ") + QFileInfo(path).absoluteFilePath());
    if (remember && !app.writeText(QStringLiteral("Qor") + QString::number(app.year()), QStringLiteral("Path"), path)) {
        err(QStringLiteral("Attenzione, impossibile salvare il percorso del database nel file delle "
                           "impostazioni ") + app.settingsPath());
        return Refused;
    }
    return Ok;
}

int backup(QStringList args)
{
    const QString dbPath = takeOption(args, QStringLiteral("--db"));
    const QString outPath = takeOption(args, QStringLiteral("--out"));
    if (!args.isEmpty() || outPath.isEmpty()) {
        err(QStringLiteral("Uso: qor backup [--db PERCORSO] --out FILE"));
        return Usage;
    }
    Session s;
    const QString source = dbPath.isEmpty() ? s.db.currentPath() : dbPath;
    if (dbClass::isPostgresUrl(source)) {
        err(QStringLiteral("Attenzione, l'archivio è su un server PostgreSQL: per averne una copia "
                           "usare le copie di sicurezza del server (ad esempio pg_dump)."));
        return Refused;
    }
    if (QFileInfo::exists(outPath)) {
        err(QStringLiteral("Attenzione, il file %1 esiste già: indicare un altro nome per la copia.")
                .arg(outPath));
        return Refused;
    }
    if (!s.open(dbPath))
        return Refused;
    if (!backup::copyArchive(s.db, s.msg, outPath))
        return Refused;
    out(QStringLiteral("Copia dell'archivio salvata nel file ") + QFileInfo(outPath).absoluteFilePath());
    return Ok;
}

int notAvailable(const QString &command)
{
    err(QStringLiteral("Il comando \"%1\" non è ancora disponibile in questa versione.").arg(command));
    return Refused;
}

} // namespace cli
