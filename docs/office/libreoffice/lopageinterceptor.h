#pragma once

// Keeps every document that the office opens from a page's frame in that
// frame. File > Open, Ctrl+O, the recent documents and File > New load
// into "_default" or "_blank", which the office answers with a window of
// its own outside the meeting window once the frame's document is named
// or changed; here such a load goes to the frame itself, whose document
// is asked about first by the office's own rules (its question whether to
// save a changed document).
//
// Called by the office on the bridge's threads; holds no state of ours.

#include <com/sun/star/frame/XDispatchProviderInterceptor.hpp>
#include <cppuhelper/implbase1.hxx>

#include <mutex>

class LoPageInterceptor : public cppu::WeakImplHelper1<css::frame::XDispatchProviderInterceptor>
{
public:
    css::uno::Reference<css::frame::XDispatch> SAL_CALL queryDispatch(const css::util::URL &url,
                                                                     const rtl::OUString &target,
                                                                     sal_Int32 searchFlags) override;
    css::uno::Sequence<css::uno::Reference<css::frame::XDispatch>> SAL_CALL
    queryDispatches(const css::uno::Sequence<css::frame::DispatchDescriptor> &requests) override;

    css::uno::Reference<css::frame::XDispatchProvider> SAL_CALL getSlaveDispatchProvider() override;
    void SAL_CALL setSlaveDispatchProvider(const css::uno::Reference<css::frame::XDispatchProvider> &slave) override;
    css::uno::Reference<css::frame::XDispatchProvider> SAL_CALL getMasterDispatchProvider() override;
    void SAL_CALL setMasterDispatchProvider(const css::uno::Reference<css::frame::XDispatchProvider> &master) override;

    // Whether a dispatch of url to target loads a document into a window
    // other than the frame.
    static bool opensElsewhere(const rtl::OUString &url, const rtl::OUString &target);

private:
    std::mutex mutex_;
    css::uno::Reference<css::frame::XDispatchProvider> slave_;
    css::uno::Reference<css::frame::XDispatchProvider> master_;
};
