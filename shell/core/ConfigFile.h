#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// "config.ini" in the working directory. There is no shared settings object:
// each window opens the file, reads or writes its keys and lets it go.
namespace ConfigFile {

// The key is spelled "remeber" in the file, and stays so for existing installations.
extern const QLatin1String kRemember;
extern const QLatin1String kUsername;
extern const QLatin1String kPasswd;
extern const QLatin1String kAutoLogin;
extern const QLatin1String kTopAlways;
extern const QLatin1String kAudioOn;

std::unique_ptr<QSettings> open();

// A remembered login exists only when "remeber" is exactly 1.
bool isRemembered(const QSettings &config);
bool autoLogin(const QSettings &config);
bool topAlways(const QSettings &config);
bool audioOn(const QSettings &config);

// The remembered password in the clear (the stored value is protected).
QString rememberedPassword(const QSettings &config);

// Writes the remembered password in protected form. When the password cannot be
// protected it writes an empty value rather than the clear text and returns
// false: the caller must then not remember the login at all.
bool setRememberedPassword(QSettings &config, const QString &password);

} // namespace ConfigFile
