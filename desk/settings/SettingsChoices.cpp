/*
 * Moves the three choices between the struct and the configuration file, loading through
 * ConfigFile's readers and storing under its key constants.
 */
#include "desk/settings/SettingsChoices.h"

#include "shell/core/ConfigFile.h"

SettingsChoices SettingsChoices::load()
{
    const auto config = ConfigFile::open();
    SettingsChoices choices;
    choices.autoLogin = ConfigFile::autoLogin(*config);
    choices.topAlways = ConfigFile::topAlways(*config);
    choices.audioOn = ConfigFile::audioOn(*config);
    return choices;
}

void SettingsChoices::save() const
{
    const auto config = ConfigFile::open();
    config->setValue(ConfigFile::kAutoLogin, autoLogin);
    config->setValue(ConfigFile::kTopAlways, topAlways);
    config->setValue(ConfigFile::kAudioOn, audioOn);
    // Pushes the values out before save returns, so a window built next can read them.
    config->sync();
}
