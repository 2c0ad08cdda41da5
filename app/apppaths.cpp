/*
 * Answers where the program's folders are, from a set of overrides with a default behind each. A
 * setter stores an override and the matching getter prefers it as long as it is not empty, so
 * setting an empty string brings the default back. One mutex guards all the overrides, and getters
 * return a copy made while it is held. Defaults are worked out on each call, not stored, and no
 * folder is created here.
 */
#include "apppaths.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {
QMutex pathsMutex;
QString applicationFolderOverride;
QString dataFolderOverride;
QString documentsFolderOverride;
QString officeProfileFolderOverride;
QString keptDocumentsFolderOverride;
} // namespace

namespace AppPaths {

QString applicationFolder()
{
    QMutexLocker lock(&pathsMutex);
    if (!applicationFolderOverride.isEmpty())
        return applicationFolderOverride;
    // applicationDirPath needs an application object. Before there is one, the answer is the
    // working directory; a later call gives the executable's folder.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QStringLiteral(".");
}

void setApplicationFolder(const QString &folder)
{
    QMutexLocker lock(&pathsMutex);
    applicationFolderOverride = folder;
}

QString dataFolder()
{
    QMutexLocker lock(&pathsMutex);
    return dataFolderOverride.isEmpty() ? QString::fromLatin1(kInstalledDataFolder) : dataFolderOverride;
}

void setDataFolder(const QString &folder)
{
    QMutexLocker lock(&pathsMutex);
    dataFolderOverride = folder;
}

QString documentsFolder()
{
    QMutexLocker lock(&pathsMutex);
    if (!documentsFolderOverride.isEmpty())
        return documentsFolderOverride;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void setDocumentsFolder(const QString &folder)
{
    QMutexLocker lock(&pathsMutex);
    documentsFolderOverride = folder;
}

QString officeProfileFolder()
{
    QMutexLocker lock(&pathsMutex);
    if (!officeProfileFolderOverride.isEmpty())
        return officeProfileFolderOverride;
    // GenericDataLocation does not include the application's name, so the program's own subfolder
    // is appended here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zembrica/office-profiles");
}

void setOfficeProfileFolder(const QString &folder)
{
    QMutexLocker lock(&pathsMutex);
    officeProfileFolderOverride = folder;
}

QString keptDocumentsFolder()
{
    QMutexLocker lock(&pathsMutex);
    if (!keptDocumentsFolderOverride.isEmpty())
        return keptDocumentsFolderOverride;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zembrica/kept-documents");
}

void setKeptDocumentsFolder(const QString &folder)
{
    QMutexLocker lock(&pathsMutex);
    keptDocumentsFolderOverride = folder;
}

} // namespace AppPaths
