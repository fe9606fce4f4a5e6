#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A private temporary folder for one test, removed with everything in it afterwards.
class TestWorkspace {
public:
    TestWorkspace();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Absolute path of a name below the workspace.
    QString filePath(const QString& relative) const;
    // Writes a file (making its folders); returns its absolute path, or "" on failure.
    QString writeFile(const QString& relative, const QByteArray& bytes) const;
    QString makeDir(const QString& relative) const;
    QByteArray readFile(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};
