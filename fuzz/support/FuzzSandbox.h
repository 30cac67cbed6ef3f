#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private folder for one fuzz target: the code under test gets a folder inside it, so that
// anything it writes beside that folder ("no file is written outside its folder") shows up
// as a stray entry of the sandbox.
class CFuzzSandbox final {
public:
    // Creates the sandbox with the given top-level folders.
    explicit CFuzzSandbox(const QStringList& folders);

    QString path(const QString& relative = QString()) const;
    // Top-level entries other than the folders given at construction, e.g. "../x" written
    // by a name that left its folder; empty when there are none.
    QStringList strayEntries() const;
    // Deletes the stray entries, so that the next input starts clean.
    void removeStrayEntries() const;
    // Empties one of the folders (recreating it).
    void reset(const QString& folder) const;

private:
    QTemporaryDir m_dir;
    QStringList m_folders;
};
