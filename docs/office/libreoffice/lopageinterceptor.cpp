/*
 * Passes dispatch queries on to the slave provider and redirects document loads that would open
 * another window. queryDispatch asks opensElsewhere and, for such a load, changes the target to
 * "_self" and drops the search flags; queryDispatches sends its requests through the same path.
 * Slave and master are set from outside and guarded by one mutex.
 */
#include "lopageinterceptor.h"

using namespace css;
using css::uno::Reference;

bool LoPageInterceptor::opensElsewhere(const rtl::OUString &url, const rtl::OUString &target)
{
    if (target != "_blank" && target != "_default")
        return false;
    // Documents: files and the new documents of File > New; commands
    // (".uno:", "slot:", macros) stay as they are.
    return url.startsWithIgnoreAsciiCase("file:") || url.startsWithIgnoreAsciiCase("private:factory/");
}

Reference<frame::XDispatch> LoPageInterceptor::queryDispatch(const util::URL &url, const rtl::OUString &target,
                                                             sal_Int32 searchFlags)
{
    Reference<frame::XDispatchProvider> slave;
    {
        // Just the copy is made under the lock. Were it held during the slave's query, a call back
        // into this object would deadlock, as std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(mutex_);
        slave = slave_;
    }
    if (!slave.is())
        return nullptr;
    if (opensElsewhere(url.Complete, target))
        return slave->queryDispatch(url, "_self", 0);
    return slave->queryDispatch(url, target, searchFlags);
}

uno::Sequence<Reference<frame::XDispatch>>
LoPageInterceptor::queryDispatches(const uno::Sequence<frame::DispatchDescriptor> &requests)
{
    // One entry per request in the same order; without a slave the entries are null.
    uno::Sequence<Reference<frame::XDispatch>> dispatches(requests.getLength());
    auto *out = dispatches.getArray();
    for (const frame::DispatchDescriptor &request : requests)
        *out++ = queryDispatch(request.FeatureURL, request.FrameName, request.SearchFlags);
    return dispatches;
}

Reference<frame::XDispatchProvider> LoPageInterceptor::getSlaveDispatchProvider()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slave_;
}

void LoPageInterceptor::setSlaveDispatchProvider(const Reference<frame::XDispatchProvider> &slave)
{
    std::lock_guard<std::mutex> lock(mutex_);
    slave_ = slave;
}

Reference<frame::XDispatchProvider> LoPageInterceptor::getMasterDispatchProvider()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return master_;
}

void LoPageInterceptor::setMasterDispatchProvider(const Reference<frame::XDispatchProvider> &master)
{
    std::lock_guard<std::mutex> lock(mutex_);
    master_ = master;
}
