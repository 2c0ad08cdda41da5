#include "rtspsetting.h"

#include "config.h"
#include "rememberedpassword.h"
#include "rtspaddress.h"

namespace {
const RememberedPassword::Slot kRtspSlot{"rtsp-password", ConfigKeys::rtspPassword};
} // namespace

namespace RtspSetting {

QString storedAddress(Config &config)
{
    return config.get(ConfigKeys::rtsp);
}

QString addressToOpen(Config &config, const QString &shown)
{
    if (!RtspAddress::password(shown).isEmpty() || shown.isEmpty() || shown != storedAddress(config))
        return shown;
    return RtspAddress::withPassword(shown, RememberedPassword::load(config, kRtspSlot));
}

void store(Config &config, const QString &address)
{
    const QString password = RtspAddress::password(address);
    const QString withoutPassword = RtspAddress::withoutPassword(address);
    if (!password.isEmpty())
        RememberedPassword::save(config, password, kRtspSlot);
    else if (withoutPassword != storedAddress(config))
        RememberedPassword::forget(config, kRtspSlot);
    config.set(ConfigKeys::rtsp, withoutPassword);
}

} // namespace RtspSetting
