#pragma once
// What a database failure means for the user. The libraries report in
// English with their own codes (SQLite result codes, PostgreSQL messages);
// the user reads what is wrong and what to do, in Italian, and keeps the
// library's text as the technical detail on a second line.

#include <QString>
#include <QStringList>
#include <vector>

namespace dberror {

enum class Kind {
    Unknown,      // not recognised as a database failure
    Other,        // a database failure without a more precise sentence
    NotADatabase,
    Damaged,
    Busy,
    ReadOnly,
    DiskFull,
    CantOpen,
    IoError,
    Unreachable,
    BadLogin,
    NoDatabase,
};

struct Entry {
    Kind kind;
    std::vector<int> sqliteCodes;  // primary result codes (extended codes are reduced)
    QStringList markers;           // pieces of the library's text, lower case ("a…b": a, then b)
    QString sentence;              // what is wrong and what to do
};

// Every known failure, in the order they are tried.
const std::vector<Entry> &table();

// The failure a library code and text stand for. A non-zero code without a
// known text is Other: callers pass codes only for database failures.
Kind classify(qint64 code, const QString &libraryText);
QString sentence(Kind kind);

// The text of the general error report: the Italian sentence, then the
// library's detail. An unrecognised failure keeps its description.
struct Explained {
    Kind kind = Kind::Unknown;
    QString text;
    QString detail;
};
Explained explain(qint64 code, const QString &description, const QString &source);
// The same for a failure known to come from the database: never Unknown.
Explained explainDatabase(qint64 code, const QString &description, const QString &source);

// A database address with its password hidden ("postgresql://u:***@host/db"),
// and any text with every such address masked.
QString maskPassword(const QString &text);

} // namespace dberror
