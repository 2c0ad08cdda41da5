#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// Settings in "Config.ini" (keys without a group). Each user opens its own
// Config, reads or writes what it needs and drops it; the destructor writes
// pending changes. The program reads and writes the file only through the
// keys of the table below (ConfigKeys), each with its type, its default and
// its meaning; a key counts as absent when it is missing or empty, and then
// reads as its default. A reader that needs another default says so by name
// at the call (get(key, otherDefault)).
//
// Threads: a Config is used by one thread; two on one file are coordinated
// only as far as QSettings does.

// A key read as a whole number (stored as a number or as its digits; text
// that is no number reads as the default).
struct IntSetting {
    const char *name;
    int defaultValue;
    const char *meaning;
};

// A key read as text.
struct TextSetting {
    const char *name;
    const char *defaultValue;
    const char *meaning;
};

// The keys of "Config.ini".
namespace ConfigKeys {
// Start-up.
inline constexpr IntSetting isMultiExe{"isMultiExe", 0, "0: run the single-instance check at start"};
inline constexpr IntSetting isInput{"isInput", 0, "use the on-screen keyboard (takes effect at the next start)"};
// Title.
inline constexpr TextSetting version{"version", "2.10", "version shown after the product title"};
// Audio.
inline constexpr IntSetting AECModel{"AECModel", 0, "0: the full echo canceller; other: the mobile one"};
inline constexpr IntSetting isAEC{"isAEC", 0, "echo cancellation on"};
inline constexpr IntSetting isAGC{"isAGC", 0, "automatic gain control on (stored and passed on)"};
inline constexpr IntSetting AECLen{"AECLen", 100, "echo length parameter (0 counts as 100 too)"};
inline constexpr IntSetting audioInputID{"audioInputID", 0, "capture device index"};
inline constexpr IntSetting audioOutputID{"audioOutputID", 0, "playback device index"};
// Camera.
inline constexpr IntSetting videoID{"videoID", 0, "camera index"};
inline constexpr TextSetting quality{"quality", "中质量", "camera quality: \"高质量\", \"中质量\" or \"低质量\""};
inline constexpr IntSetting fs{"fs", 20, "camera frame rate: 3, 8, 10, 15, 20 or 25"};
inline constexpr TextSetting fb{"fb", "352*288", "camera size: \"352*288\", \"640*480\", \"720*576\", \"1280*720\" or \"1920*1080\""};
inline constexpr IntSetting isMJPEGVideo{"isMJPEGVideo", 0, "the camera delivers MJPEG"};
inline constexpr IntSetting isMirrorVideo{"isMirrorVideo", 0, "mirror the local camera picture"};
inline constexpr IntSetting limit_bps{"limit_bps", 0, "camera bit-rate limit: 0 none, n: n x 200 kbit/s (0 to 9)"};
inline constexpr IntSetting isTestVideo{"isTestVideo", 0, "a generated picture instead of the camera"};
// Screen share.
inline constexpr IntSetting fps_screen{"fps_screen", 5, "screen-share frame rate"};
inline constexpr IntSetting quality_screen{"quality_screen", 2, "screen-share quality"};
inline constexpr IntSetting isFPSend{"isFPSend", 0, "send the chairman's split-screen layout as a screen share"};
// Caption banner on the outgoing camera video ("1" on, anything else off).
inline constexpr TextSetting isAddBanner{"isAddBanner", "", "\"1\": the banner is on"};
inline constexpr TextSetting boxVisable{"boxVisable", "", "\"1\": the box behind the text is drawn"};
inline constexpr IntSetting boxSite{"boxSite", 0, "banner box position"};
inline constexpr IntSetting textSite{"textSite", 0, "banner text position"};
inline constexpr IntSetting boxColor{"boxColor", 0, "banner box colour index"};
inline constexpr IntSetting textColor{"textColor", 1, "banner text colour index"};
inline constexpr TextSetting bannerText{"bannerText", "", "banner text"};
// Network camera.
inline constexpr IntSetting onvifRun{"onvifRun", 0, "open the network camera at start"};
inline constexpr TextSetting rtsp{"rtsp", "", "the network camera's RTSP address, without its password"};
inline constexpr IntSetting isSaveRtsp{"isSaveRtsp", 0, "remember the RTSP address"};
inline constexpr TextSetting rtspPassword{"rtspPassword", "", "the RTSP address's password, in the protected form"};
// Login.
inline constexpr TextSetting name{"name", "", "last login name"};
inline constexpr TextSetting permission{"permission", "", "last login role: \"主席\" or \"观众\""};
inline constexpr TextSetting checkbox{"checkbox", "", "\"true\": the password is remembered"};
inline constexpr TextSetting password{"password", "", "the remembered login password, in the protected form"};
// Deployment.
inline constexpr TextSetting webUrl{"webUrl", "", "the vendor's web site of the Help menu (http or https)"};
inline constexpr TextSetting superPasswordHint{"superPasswordHint", "",
                                               "hint of the initial super administrator's password (hidden while empty)"};
inline constexpr TextSetting officeProtectPassword{"officeProtectPassword", "123",
                                                   "password of the document protection commands"};
} // namespace ConfigKeys

class Config
{
public:
    explicit Config(const QString &path = QString());
    virtual ~Config();

    // The table's keys: the default when absent or empty.
    int get(const IntSetting &key) const { return GetInt(QString::fromLatin1(key.name), key.defaultValue); }
    QString get(const TextSetting &key) const
    {
        return GetString(QString::fromLatin1(key.name), QString::fromUtf8(key.defaultValue));
    }
    // The same with a reader's own default (name it at the call).
    int get(const IntSetting &key, int readerDefault) const
    {
        return GetInt(QString::fromLatin1(key.name), readerDefault);
    }
    QString get(const TextSetting &key, const QString &readerDefault) const
    {
        return GetString(QString::fromLatin1(key.name), readerDefault);
    }
    // A number key's stored text (its default's digits when absent or empty).
    QString text(const IntSetting &key) const
    {
        return GetString(QString::fromLatin1(key.name), QString::number(key.defaultValue));
    }
    void set(const IntSetting &key, int value) { Set(QString::fromLatin1(key.name), value); }
    // Numbers some readers expect as their digits (a combo's text).
    void setText(const IntSetting &key, const QString &value) { Set(QString::fromLatin1(key.name), value); }
    void set(const TextSetting &key, const QString &value) { Set(QString::fromLatin1(key.name), value); }
    void remove(const TextSetting &key) { Remove(QString::fromLatin1(key.name)); }

    // By the key's name in the file, for the accessors above and for tests
    // that write a file as a user would. Get returns an invalid QVariant
    // for a missing key.
    void Set(const QString &key, const QVariant &value);
    QVariant Get(const QString &key) const;
    void Remove(const QString &key);
    int GetInt(const QString &key, int defaultValue) const;
    QString GetString(const QString &key, const QString &defaultValue) const;

    QString path() const { return path_; }
    // Writes pending changes now (the destructor does it otherwise).
    void sync() { settings_->sync(); }

private:
    QString path_;
    std::unique_ptr<QSettings> settings_;
};
