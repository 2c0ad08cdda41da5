#pragma once

// A bridge to an installed office suite is built apart from this program: a
// shared library named kOfficePluginName in the program's folder ("lib/"
// first) that exports the three client factories under the C names below,
// each `HRESULT name(IKRpcClient **client)`. When one is there it answers the
// factories; without one (or with one that lacks a factory) the program keeps
// the absent backend and starts all the same. A bridge may also export
// kOfficePluginProfile, `void name(const char16_t *folder)`: it is told the
// folder of the suite's user profile.

#include <QString>

inline constexpr const char *kOfficePluginName = "libzembrica_office_bridge.so";
inline constexpr const char *kOfficePluginWps = "zembricaCreateWpsRpcClient";
inline constexpr const char *kOfficePluginWpp = "zembricaCreateWppRpcClient";
inline constexpr const char *kOfficePluginEt = "zembricaCreateEtRpcClient";
inline constexpr const char *kOfficePluginProfile = "zembricaSetOfficeProfileFolder";

// GUI thread, once at start-up. Whether a plug-in now answers the factories.
bool loadOfficePlugin(const QString &programFolder, const QString &profileFolder = QString());
