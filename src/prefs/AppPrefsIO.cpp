#include "prefs/AppPrefsIO.h"

namespace tide {

// Placeholder until the preferences store lands: defaults only, nothing written.
void ReadAppPrefs(AppPrefs& prefs, const std::function<void()>&) {
  prefs = AppPrefs{};
  prefs.Pref_WinMain = WindowSettings{};
  prefs.Pref_WinHelp = WindowSettings{};
  prefs.Pref_ProxyPort = 8080;
  prefs.Pref_ShowDateColumns = true;
  prefs.Pref_ShowWarning = true;
}

void WriteAppPrefs(const AppPrefs&) {}

}  // namespace tide
