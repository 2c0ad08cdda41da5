#pragma once

// The program's folder, its data folder and the documents folder, all a
// temporary folder of the test's own (removed with the object).

#include "apppaths.h"

#include <QTemporaryDir>

class TestFolders
{
public:
    TestFolders()
    {
        AppPaths::setApplicationFolder(dir_.path());
        AppPaths::setDataFolder(dir_.path());
        AppPaths::setDocumentsFolder(dir_.path());
    }
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};
