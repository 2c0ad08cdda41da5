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
        if (!library->load()) {
            qWarning().noquote() << "Office plug-in not loaded:" << library->errorString();
            delete library;
            return false;
        }
        const auto wps = reinterpret_cast<FactoryFunction>(library->resolve(kOfficePluginWps));
        const auto wpp = reinterpret_cast<FactoryFunction>(library->resolve(kOfficePluginWpp));
        const auto et = reinterpret_cast<FactoryFunction>(library->resolve(kOfficePluginEt));
        if (!wps || !wpp || !et) {
            qWarning().noquote() << "Office plug-in lacks a factory:" << path;
            library->unload();
            delete library;
            return false;
        }
        const auto profile = reinterpret_cast<ProfileFunction>(library->resolve(kOfficePluginProfile));
        if (profile && !profileFolder.isEmpty())
            profile(reinterpret_cast<const char16_t *>(profileFolder.utf16()));
        setOfficeBackend(OfficeBackend{wps, wpp, et});
        return true;
    }
    return false;
}
