#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// Settings in "Config.ini" (keys without a group). Each user opens its own
// Config, reads or writes what it needs and drops it; the destructor writes
// pending changes. Get returns an invalid QVariant for a missing key and
// every caller applies its own default.
class Config
{
public:
    explicit Config(const QString &path = QString());
    virtual ~Config();

    void Set(const QString &key, const QVariant &value);
    QVariant Get(const QString &key) const;
    void Remove(const QString &key);

    // Get with the reader's default for a key that is missing or empty.
    int GetInt(const QString &key, int defaultValue) const;
    QString GetString(const QString &key, const QString &defaultValue) const;

    QString path() const { return path_; }
    // Writes pending changes now (the destructor does it otherwise).
    void sync() { settings_->sync(); }

private:
    QString path_;
    std::unique_ptr<QSettings> settings_;
};
