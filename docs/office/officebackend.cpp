/*
 * Keeps the one set of client factories in use and passes the three create calls on to it. Until
 * setOfficeBackend replaces that set, a create call gives E_FAIL and a null client. Replacing it
 * affects later create calls; clients already handed out are not touched.
 */
#include "officebackend.h"

namespace {

HRESULT noSuite(IKRpcClient **client)
{
    if (client)
        *client = nullptr;
    return E_FAIL;
}

OfficeBackend &current()
{
    static OfficeBackend backend = OfficeBackend::absent();
    return backend;
}

HRESULT create(const OfficeBackend::Factory &factory, IKRpcClient **client)
{
    // Calling an empty std::function would throw, so an unset factory fails like the absent
    // backend's.
    if (!factory)
        return noSuite(client);
    return factory(client);
}

} // namespace

OfficeBackend OfficeBackend::absent() { return OfficeBackend{noSuite, noSuite, noSuite}; }

void setOfficeBackend(OfficeBackend backend) { current() = std::move(backend); }

const OfficeBackend &officeBackend() { return current(); }

HRESULT createWpsRpcInstance(IKRpcClient **client) { return create(current().createWps, client); }
HRESULT createWppRpcInstance(IKRpcClient **client) { return create(current().createWpp, client); }
HRESULT createEtRpcInstance(IKRpcClient **client) { return create(current().createEt, client); }

// Our own interface ids; a plug-in that bridges to the suite maps them.
#define OFFICE_IID(name, n) const IID name = {0x5a454d00u + (n), 0x0ff1, 0xce00, {0x9e, 0x4b, 0, 0, 0, 0, 0, (n)}}
// The number goes into the first field and the last byte: 1 gives 0x5a454d01 and 0x01. Numbers
// must stay distinct and fixed, because a bridge built apart relies on the values.
OFFICE_IID(IID_OfficeObject, 1);
OFFICE_IID(wpsapi::IID__Application_extend, 2);
OFFICE_IID(wpsapi::DIID_ApplicationEvents4, 3);
OFFICE_IID(wppapi::IID_EApplication, 4);
OFFICE_IID(DIID_AppEvents, 5);
OFFICE_IID(wpsapiex::IID__WpsApplicationEx, 6);
OFFICE_IID(wpsapiex::IID__WppApplicationEx, 7);
OFFICE_IID(wpsapiex::IID__EtApplicationEx, 8);
OFFICE_IID(wpsapiex::DIID_ApplicationEventsEx, 9);
#undef OFFICE_IID
