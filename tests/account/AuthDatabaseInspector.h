/*
 * Every query goes through one connection named by connectionName, added and opened in the
 * constructor and removed in the destructor. Copying is deleted so that removal happens only once.
 * A failed open is not reported, and queries then return nothing.
 */
#pragma once
// Reads auth.db behind the store's back, on a connection of its own, so tests see exactly
// what was written.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class AuthDatabaseInspector
{
public:
    explicit AuthDatabaseInspector(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
        db.setDatabaseName(path);
        db.open();
    }
    ~AuthDatabaseInspector() { QSqlDatabase::removeDatabase(connectionName()); }
    AuthDatabaseInspector(const AuthDatabaseInspector&) = delete;
    AuthDatabaseInspector& operator=(const AuthDatabaseInspector&) = delete;

    // Every row of the first column of a statement.
    QVariantList column(const QString& statement) const
    {
        QVariantList values;
        QSqlQuery query(QSqlDatabase::database(connectionName()));
        query.exec(statement);
        while (query.next())
            values << query.value(0);
        return values;
    }

    QString schemaOf(const QString& table) const
    {
        // The table name is spliced in between quotes, so it must hold no quote. With no matching
        // table, value(0) gives an invalid variant and so an empty string.
        return column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table))
            .value(0)
            .toString();
    }

    QStringList columnNames(const QString& table) const
    {
        QStringList names;
        QSqlQuery query(QSqlDatabase::database(connectionName()));
        // table_info returns one row per column with its name at index 1; an unknown table yields
        // no rows and an empty list.
        query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (query.next())
            names << query.value(1).toString();
        return names;
    }

    bool exec(const QString& statement) const
    {
        QSqlQuery query(QSqlDatabase::database(connectionName()));
        // False when the statement fails, including when the connection never opened.
        return query.exec(statement);
    }

private:
    static QString connectionName() { return QStringLiteral("inspector"); }
};
