// A stand-in for an office suite's bridge: each factory answers with a code
// of its own, so a test can tell which one the program reached. Built
// without FAKE_BRIDGE_PARTIAL it exports all three, with it only the first.
#include "officeapi.h"

#define BRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

BRIDGE_EXPORT HRESULT zembricaCreateWpsRpcClient(IKRpcClient **client)
{
    *client = nullptr;
    return static_cast<HRESULT>(0x80040101u);
}

#ifndef FAKE_BRIDGE_PARTIAL
BRIDGE_EXPORT HRESULT zembricaCreateWppRpcClient(IKRpcClient **client)
{
    *client = nullptr;
    return static_cast<HRESULT>(0x80040102u);
}

BRIDGE_EXPORT HRESULT zembricaCreateEtRpcClient(IKRpcClient **client)
{
    *client = nullptr;
    return static_cast<HRESULT>(0x80040103u);
}
#endif
