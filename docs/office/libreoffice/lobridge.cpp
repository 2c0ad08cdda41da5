// The bridge to LibreOffice as the program loads it (officeplugin.h): the
// three client factories, one client per document kind, the folder of the
// office's user profiles, and the office's end.
#include "loclient.h"
#include "loprocess.h"

#define BRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const LoKind kWriter = {"wps", "private:factory/swriter", "com.sun.star.text.TextDocument",
                        "private:resource/toolbar/textobjectbar"};
const LoKind kImpress = {"wpp", "private:factory/simpress", "com.sun.star.presentation.PresentationDocument",
                         "private:resource/toolbar/textformatting"};
const LoKind kCalc = {"et", "private:factory/scalc", "com.sun.star.sheet.SpreadsheetDocument",
                      "private:resource/toolbar/formatobjectbar"};

// The clients live for the whole run (the windows never free them); they
// hold references into the office's runtime, which is gone by the time
// static objects are destroyed, so they are never destroyed.
HRESULT client(const LoKind &kind, IKRpcClient **out)
{
    if (!out)
        return E_POINTER;
    static LoClient *writer = new LoClient(kWriter);
    static LoClient *impress = new LoClient(kImpress);
    static LoClient *calc = new LoClient(kCalc);
    *out = &kind == &kWriter ? writer : &kind == &kImpress ? impress : calc;
    return S_OK;
}

} // namespace

BRIDGE_EXPORT HRESULT zembricaCreateWpsRpcClient(IKRpcClient **out) { return client(kWriter, out); }
BRIDGE_EXPORT HRESULT zembricaCreateWppRpcClient(IKRpcClient **out) { return client(kImpress, out); }
BRIDGE_EXPORT HRESULT zembricaCreateEtRpcClient(IKRpcClient **out) { return client(kCalc, out); }

BRIDGE_EXPORT void zembricaSetOfficeProfileFolder(const char16_t *folder)
{
    if (folder)
        LoProcess::instance().setProfilesFolder(QString::fromUtf16(folder));
}

BRIDGE_EXPORT int zembricaCloseOfficeDocuments() { return LoProcess::instance().closeDocuments() ? 1 : 0; }

BRIDGE_EXPORT void zembricaEndOffice(const char16_t *keptFolder, int limitMs)
{
    LoProcess::instance().endUnattended(keptFolder ? QString::fromUtf16(keptFolder) : QString(),
                                        std::chrono::milliseconds(limitMs));
}
