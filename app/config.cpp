/*
 * Wraps an INI file read as UTF-8 and turns missing or unusable values into the caller's default.
 */
#include "config.h"

#include "apppaths.h"

Config::Config(const QString &path)
    : path_(path.isEmpty() ? AppPaths::applicationFolder() + QStringLiteral("/Config.ini") : path),
      settings_(std::make_unique<QSettings>(path_, QSettings::IniFormat))
{
    settings_->setIniCodec("UTF-8");
}

Config::~Config() = default;

void Config::Set(const QString &key, const QVariant &value)
{
    settings_->setValue(key, value);
}

void Config::Remove(const QString &key)
{
    settings_->remove(key);
}

QVariant Config::Get(const QString &key) const
{
    if (!settings_->contains(key))
        return QVariant();
    return settings_->value(key);
}

int Config::GetInt(const QString &key, int defaultValue) const
{
    // Going through text accepts both a stored number and its digits: " 12 " gives 12, while an
    // empty value, "abc" or a number too large for int gives the default.
    const QString text = Get(key).toString().trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : defaultValue;
}

QString Config::GetString(const QString &key, const QString &defaultValue) const
{
    const QString text = Get(key).toString();
    return text.isEmpty() ? defaultValue : text;
}
