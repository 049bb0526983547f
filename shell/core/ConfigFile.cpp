/*
 * Gives typed access to the settings in one ini file that the caller opens and passes in. A
 * missing key reads as not remembered, no automatic login, not on top, and audio on.
 */
#include "shell/core/ConfigFile.h"

#include "shell/core/SecretProtection.h"

namespace ConfigFile {

const QLatin1String kRemember("remeber");
const QLatin1String kUsername("username");
const QLatin1String kPasswd("passwd");
const QLatin1String kAutoLogin("autologin");
const QLatin1String kTopAlways("topallways");
const QLatin1String kAudioOn("audioon");

std::unique_ptr<QSettings> open()
{
    // The path is relative, so the working directory at this moment decides which file is used.
    // Destroying the returned object writes pending changes.
    return std::make_unique<QSettings>(QStringLiteral("config.ini"), QSettings::IniFormat);
}

bool isRemembered(const QSettings &config)
{
    // Text that is not a number, such as "true", converts to 0 and so counts as not remembered.
    return config.value(kRemember, 0).toInt() == 1;
}

bool autoLogin(const QSettings &config)
{
    return config.value(kAutoLogin, false).toBool();
}

bool topAlways(const QSettings &config)
{
    return config.value(kTopAlways, false).toBool();
}

bool audioOn(const QSettings &config)
{
    return config.value(kAudioOn, true).toBool();
}

QString rememberedPassword(const QSettings &config)
{
    return SecretProtection::unprotect(config.value(kPasswd).toString());
}

bool setRememberedPassword(QSettings &config, const QString &password)
{
    // An empty password skips protection, clears the stored value and counts as success.
    if (password.isEmpty()) {
        config.setValue(kPasswd, QString());
        return true;
    }
    const QString stored = SecretProtection::protect(password);
    config.setValue(kPasswd, stored); // empty when protection is impossible
    return !stored.isEmpty();
}

} // namespace ConfigFile
