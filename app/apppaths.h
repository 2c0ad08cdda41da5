#pragma once

#include <QString>

// The folders the program reads and writes besides its working folder.
// They are fixed for the installed program; tests point them at temporary
// folders before they create anything that uses them.
namespace AppPaths {

// The program's own folder: "Config.ini", "ip.ini", "ASRModel/model.md" for the
// caption check. Defaults to the folder of the running executable.
QString applicationFolder();
void setApplicationFolder(const QString &folder);

// The data folder: sounds, the CJK font, speech models and "chatMessage.xml".
QString dataFolder();
void setDataFolder(const QString &folder);

// The user's documents folder, where screenshots go.
QString documentsFolder();
void setDocumentsFolder(const QString &folder);

// The user profiles of the office suite behind the document page: the
// user's own, apart from his desktop's office settings; each running copy
// of the program keeps its own profile in this folder.
QString officeProfileFolder();
void setOfficeProfileFolder(const QString &folder);

// Where the office's unsaved documents are kept when the program ends
// without anybody to ask (a stop signal, a logout): the user's own.
QString keptDocumentsFolder();
void setKeptDocumentsFolder(const QString &folder);

inline constexpr const char *kInstalledDataFolder = "/opt/apps/zembrica/files";

} // namespace AppPaths
