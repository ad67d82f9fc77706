'use strict';

// The client settings answer (GET /api/v4/settings): feature flags, the push
// channel's connection details and, when set, the analytics address.
//
// Tests change it through the store document "client-settings", an object
// whose top-level keys replace those of the answer (a null value removes the
// key), e.g. {"analytics_api": "http://127.0.0.1:9/a", "features": {...}}. The
// organisation keys the settings menu reads come the same way and are absent
// by default: "new_org_link" (the page that makes a team), "new_org_label"
// (its menu title, e.g. "Create Team") and "share_url_prefix".

const SETTINGS_DOC = 'client-settings';

const DEFAULT_FEATURES = {
  feature_direct_link: true,
  client_system_audio: true,
};

function settingsFor(user, apiBase, overrides = {}) {
  const settings = {
    features: { ...DEFAULT_FEATURES },
    pusher: {
      // Served by lib/pusher.js on the API port.
      app_key: 'devkey',
      key: 'devkey',
      cluster: 'local',
      channel: `private-user-${user.id}`,
      auth_url: `${apiBase}/api/v4/pusher/auth`,
    },
  };
  for (const [key, value] of Object.entries(overrides)) {
    if (value === null) delete settings[key];
    else settings[key] = value;
  }
  return settings;
}

module.exports = { settingsFor, SETTINGS_DOC, DEFAULT_FEATURES };
