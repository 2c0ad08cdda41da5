/*
 * Finds the bridge library, resolves its exports and installs its factories as the backend. The
 * close and end exports are optional; they are kept in two file-level pointers that
 * closeOfficeDocuments and endOffice read later, so both can be called without a bridge. Neither
 * the backend nor those pointers change until all three factories have been found.
 */
#include "officeplugin.h"

#include "officebackend.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

using FactoryFunction = HRESULT (*)(IKRpcClient **client);
using ProfileFunction = void (*)(const char16_t *folder);
using CloseFunction = int (*)();
using EndFunction = void (*)(const char16_t *keptFolder, int limitMs);

// The loaded bridge's end of the suite (null: none).
CloseFunction closeFunction = nullptr;
EndFunction endFunction = nullptr;

} // namespace

bool loadOfficePlugin(const QString &programFolder, const QString &profileFolder)
{
    const QDir folder(programFolder);
    const QStringList candidates{folder.filePath(QStringLiteral("lib/") + QLatin1String(kOfficePluginName)),
                                 folder.filePath(QLatin1String(kOfficePluginName))};
    for (const QString &path : candidates) {
        if (!QFileInfo(path).isFile())
            continue;
        // Kept loaded for the rest of the run: the factories live in it. The
        // object goes with the application; freeing it does not unload.
        auto *library = new QLibrary(path, QCoreApplication::instance());
        // A file that exists but does not load ends the search: the second candidate is tried only
        // when the first is not there.
        if (!library->load()) {
            qWarning().noquote() << "Office plug-in not loaded:" << library->errorString();
            delete library;
            return false;
        }
        const auto wps = reinterpret_cast<FactoryFunction>(library->resolve(kOfficePluginWps));
        const auto wpp = reinterpret_cast<FactoryFunction>(library->resolve(kOfficePluginWpp));
        const auto et = reinterpret_cast<FactoryFunction>(library->resolve(kOfficePluginEt));
        // Unloading is possible at this point because no pointer into the library has been stored
        // yet.
        if (!wps || !wpp || !et) {
            qWarning().noquote() << "Office plug-in lacks a factory:" << path;
            library->unload();
            delete library;
            return false;
        }
        const auto profile = reinterpret_cast<ProfileFunction>(library->resolve(kOfficePluginProfile));
        // Told before the backend is installed, so the bridge knows the folder before a window can
        // create a client through it.
        if (profile && !profileFolder.isEmpty())
            profile(reinterpret_cast<const char16_t *>(profileFolder.utf16()));
        closeFunction = reinterpret_cast<CloseFunction>(library->resolve(kOfficePluginClose));
        endFunction = reinterpret_cast<EndFunction>(library->resolve(kOfficePluginEnd));
        setOfficeBackend(OfficeBackend{wps, wpp, et});
        return true;
    }
    return false;
}

// Without the export there is nobody to ask, so the answer is true and the program may end.
bool closeOfficeDocuments() { return !closeFunction || closeFunction() != 0; }

void endOffice(const QString &keptFolder, std::chrono::milliseconds limit)
{
    if (endFunction)
        endFunction(reinterpret_cast<const char16_t *>(keptFolder.utf16()), static_cast<int>(limit.count()));
}
