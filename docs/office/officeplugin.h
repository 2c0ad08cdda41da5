#pragma once

// A bridge to an installed office suite is built apart from this program: a
// shared library named kOfficePluginName in the program's folder ("lib/"
// first) that exports the three client factories under the C names below,
// each `HRESULT name(IKRpcClient **client)`. When one is there it answers the
// factories; without one (or with one that lacks a factory) the program keeps
// the absent backend and starts all the same. A bridge may also export
// kOfficePluginProfile, `void name(const char16_t *folder)`: it is told the
// folder of the suite's user profiles (each copy of the program keeps its
// own there). And kOfficePluginClose, `int name()`: asks about the changed
// documents (the suite's own question) and closes them, 0 when the user
// keeps one; kOfficePluginEnd, `void name(const char16_t *keptFolder, int
// limitMs)`: ends the suite within the limit asking nobody, its changed
// documents kept as copies in the folder.

#include <QString>

#include <chrono>

inline constexpr const char *kOfficePluginName = "libzembrica_office_bridge.so";
inline constexpr const char *kOfficePluginWps = "zembricaCreateWpsRpcClient";
inline constexpr const char *kOfficePluginWpp = "zembricaCreateWppRpcClient";
inline constexpr const char *kOfficePluginEt = "zembricaCreateEtRpcClient";
inline constexpr const char *kOfficePluginProfile = "zembricaSetOfficeProfileFolder";
inline constexpr const char *kOfficePluginClose = "zembricaCloseOfficeDocuments";
inline constexpr const char *kOfficePluginEnd = "zembricaEndOffice";

// GUI thread, once at start-up. Whether a plug-in now answers the factories.
bool loadOfficePlugin(const QString &programFolder, const QString &profileFolder = QString());

// Before the program ends at the user's word: the suite asks about its
// changed documents and closes them; false when the user keeps one (the
// program goes on). True without a suite. GUI thread.
bool closeOfficeDocuments();

// The program ends with nobody to ask (a stop signal, a logout): the
// suite's changed documents are stored as copies in keptFolder, then the
// suite ends, all within limit. Nothing without a suite. GUI thread.
void endOffice(const QString &keptFolder, std::chrono::milliseconds limit);
