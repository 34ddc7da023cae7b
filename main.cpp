// qor: the graphical program and its command line.

#include "shell/cli.h"
#include "shell/dbclass.h"
#include "shell/gui/boxmessages.h"
#include "shell/gui/formregistry.h"
#include "shell/gui/mainwindow.h"
#include "shell/gui/dichiarazioni.h"
#include "shell/messages.h"
#include "shell/qorclass.h"
#include "shell/startup.h"
#include "ui/desktop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <exception>

namespace {

using cli::Ok;
using cli::Refused;
using cli::Usage;
using cli::err;

const char *const helpText =
    "Uso: qor [COMANDO] [ARGOMENTI]\n"
    "\n"
    "Senza comando avvia il programma con la sua interfaccia grafica.\n"
    "\n"
    "Comandi:\n"
    "  init [PERCORSO | postgresql://UTENTE:PASSWORD@SERVER/DATABASE]\n"
    "                   crea un nuovo database dell'anno corrente con i dati di riferimento\n"
    "                   (su PostgreSQL in un database esistente e vuoto)\n"
    "  verify           verifica le dichiarazioni e scrive il rapporto Qor2019Err.txt\n"
    "                   --db PERCORSO (--tutte | --provincia XX | --dichiarazione SAID)\n"
    "                   [--anche-esportate] [--report FILE]\n"
    "  export           estrae le dichiarazioni verificate nel file di scambio (.000)\n"
    "                   --db PERCORSO --out FILE (--dichiarazione SAID | --provincia XX)\n"
    "                   [--anche-esportate]\n"
    "  import           importa le dichiarazioni di un file di scambio: --db PERCORSO FILE\n"
    "  print            stampa in PDF una dichiarazione o l'elenco delle dichiarazioni\n"
    "                   --db PERCORSO (--dichiarazione SAID | --elenco [--provincia XX])\n"
    "                   [--out FILE.pdf]\n"
    "  riporta          riporta ditte e dichiarazioni dal database dell'anno precedente\n"
    "  backup           salva una copia dell'archivio: [--db PERCORSO] --out FILE\n"
    "  demo             crea un database dimostrativo, lo esporta e lo reimporta [--dir CARTELLA]\n"
    "  --help           mostra questo aiuto\n"
    "\n"
    "Variabili d'ambiente:\n"
    "  QOR_DATA     cartella dei dati (impostazioni qor2019.ini, database, rapporti)\n"
    "  QOR_REFDATA  cartella dei file CSV dei dati di riferimento da usare al posto di\n"
    "               quelli contenuti nel programma\n"
    "  QOR_DEV=1    modalità sviluppo (menu \"Sviluppo\")\n"
    "\n"
    "Codici di uscita: 0 operazione riuscita, 1 operazione rifiutata o non completata\n"
    "(file che non è un database QOR 2019, errore del database), 2 errore di utilizzo.\n";

bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Failures that escape an event handler reach the general error report
// instead of ending the program.
class QorApplication : public QApplication {
public:
    using QApplication::QApplication;
    Messages *msg = nullptr;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            if (msg)
                msg->errorReport({}, 0, QString::fromLocal8Bit(e.what()), QStringLiteral("qor"));
        } catch (...) {
            if (msg)
                msg->errorReport({}, 0, QStringLiteral("Errore imprevisto"), QStringLiteral("qor"));
        }
        return false;
    }
};

int runGui(int argc, char **argv)
{
    if (!haveDisplay()) {
        err(QStringLiteral("Nessuno schermo disponibile (variabile DISPLAY non impostata): "
                           "impossibile avviare l'interfaccia grafica. Vedere qor --help."));
        return Refused;
    }
    QorApplication qa(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qor 2019"));
    QGuiApplication::setDesktopFileName(QStringLiteral("qor2019"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/qor2019-48.png")));
    ui::installItalianTranslation(qa);
    qorClass app;
    BoxMessages msg([&app] { return app.boxTitle(); });
    qa.msg = &msg;
    dbClass db(app, msg);
    AppContext ctx{app, db, msg};
    registerForms();
    MainWindow w(ctx);
    msg.setParent(&w);
    w.show();
    startDatabase(app, db, msg);
    if (db.engineMissing())
        return Refused;
    w.declarations()->reload();
    w.updateActions();
    w.updateStatus();
    return qa.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty())
        return runGui(argc, argv);

    const QString cmd = args.takeFirst();
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) {
        std::fputs(helpText, stdout);
        return Ok;
    }
    QCoreApplication core(argc, argv);
    using Run = int (*)(QStringList);
    static const QHash<QString, Run> commands = {
        {QStringLiteral("init"), cli::init},         {QStringLiteral("verify"), cli::verify},
        {QStringLiteral("export"), cli::exportFile}, {QStringLiteral("import"), cli::importFile},
        {QStringLiteral("print"), cli::print},       {QStringLiteral("riporta"), cli::riporta},
        {QStringLiteral("demo"), cli::demo},         {QStringLiteral("backup"), cli::backup}};
    if (Run run = commands.value(cmd)) {
        const int rc = run(args);
        // A database error met on the way is never a success, even when the
        // command went on after it.
        return rc == Ok && Messages::errorReports() > 0 ? Refused : rc;
    }
    err(QStringLiteral("Comando sconosciuto: %1\n").arg(cmd) + QString::fromUtf8(helpText));
    return Usage;
}
