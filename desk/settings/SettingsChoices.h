#pragma once

// The three choices of the settings dialog, as "config.ini" holds them. Each is
// applied by the window that reads its key when that window is next built.
struct SettingsChoices
{
    bool autoLogin = false;
    bool topAlways = false;
    bool audioOn = true;

    // From "config.ini", with the defaults for missing keys.
    static SettingsChoices load();
    // Writes all three keys (autologin, topallways, audioon) and syncs.
    void save() const;
};
