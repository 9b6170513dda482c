#pragma once
// The stored settings: string and integer values kept by key between runs, in an INI
// file in the data folder. A missing key reads as "" or 0; a write replaces the value.
// The remembered password is never kept here (see CredentialStore).
#include <QString>

class StoredSettings
{
public:
    // The terminal's one data folder (StaticStrings::dataDir) moves here, together with the
    // settings file in it: the stored values, the log and Ticket.pdf never part ways.
    static void setDataDir(const QString &dir);
    static QString dataDir();
    static QString filePath();

    static QString getString(const QString &key);
    static int getInt(const QString &key);
    static void setString(const QString &key, const QString &value);
    static void setInt(const QString &key, int value);
    static bool hasKey(const QString &key);
    static void sync();

    // Writes made while a Batch lives reach the file once, when the last Batch ends,
    // instead of one file rewrite per key.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };
};
