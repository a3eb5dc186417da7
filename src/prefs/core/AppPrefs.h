#pragma once
// The application's preference properties. The application object inherits
// them and hands them to what reads them: the main window and the run flow are
// given them when they are made, the preferences window reaches them through
// the application.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace tide {

// A window position record: -1 in a field means nothing stored.
struct WindowSettings {
  int64_t Top = -1;
  int64_t Left = -1;
  int64_t Width = -1;
  int64_t Height = -1;
  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// Until the preferences are read every property is empty (False, 0, "",
// window fields 0); reading fills in the stored values or the defaults.
struct AppPrefs {
  QString Pref_ExecutableFile;
  QString Pref_Version;
  WindowSettings Pref_WinMain{0, 0, 0, 0};
  WindowSettings Pref_WinHelp{0, 0, 0, 0};
  bool Pref_UpdateCheck = false;
  bool Pref_UpdateCheckBeta = false;
  bool Pref_UseProxy = false;
  QString Pref_ProxyIP;
  int64_t Pref_ProxyPort = 0;
  bool Pref_UseProxyAuthentication = false;
  QString Pref_ProxyUsername;
  QByteArray Pref_ProxyPassword;  // plain bytes as typed; never written to the file in the clear
  bool Pref_ShowDateColumns = false;
  bool Pref_ShowWarning = false;
};

// What one update check uses, copied when it starts: from the preference
// properties, or from the preferences window's fields for "Check now".
struct UpdateCheckOptions {
  bool UpdateCheckBeta = false;  // the development channel's version file
  bool UseProxy = false;
  QString ProxyIP;
  int64_t ProxyPort = 0;
  bool UseProxyAuthentication = false;
  QString ProxyUsername;
  QByteArray ProxyPassword;
};

inline UpdateCheckOptions UpdateCheckOptionsOf(const AppPrefs& p) {
  return {
      .UpdateCheckBeta = p.Pref_UpdateCheckBeta,
      .UseProxy = p.Pref_UseProxy,
      .ProxyIP = p.Pref_ProxyIP,
      .ProxyPort = p.Pref_ProxyPort,
      .UseProxyAuthentication = p.Pref_UseProxyAuthentication,
      .ProxyUsername = p.Pref_ProxyUsername,
      .ProxyPassword = p.Pref_ProxyPassword,
  };
}

// The other way: the options become the preference properties they came from.
inline void StoreUpdateCheckOptions(AppPrefs& p, const UpdateCheckOptions& o) {
  p.Pref_UpdateCheckBeta = o.UpdateCheckBeta;
  p.Pref_UseProxy = o.UseProxy;
  p.Pref_ProxyIP = o.ProxyIP;
  p.Pref_ProxyPort = o.ProxyPort;
  p.Pref_UseProxyAuthentication = o.UseProxyAuthentication;
  p.Pref_ProxyUsername = o.ProxyUsername;
  p.Pref_ProxyPassword = o.ProxyPassword;
}

// The port is kept as stored; one outside 1-65535 means no usable proxy.
inline bool IsValidProxyPort(int64_t port) { return port >= 1 && port <= 65535; }

}  // namespace tide
