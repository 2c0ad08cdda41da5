#pragma once

// Who answers the three client factories. The suite is not part of this
// program and is never linked: by default no backend is installed and every
// factory fails, so the document windows show their message and the rest
// of the program works on. A plug-in from the program's folder or the
// scripted backend of the tests can take the factories' place.

#include "officeapi.h"

#include <functional>

struct OfficeBackend {
    using Factory = std::function<HRESULT(IKRpcClient **client)>;
    Factory createWps;
    Factory createWpp;
    Factory createEt;

    // Every factory fails.
    static OfficeBackend absent();
};

// GUI thread; the windows call the factories at each start.
void setOfficeBackend(OfficeBackend backend);
const OfficeBackend &officeBackend();
