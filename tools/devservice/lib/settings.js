'use strict';

// The client settings answer (GET /api/v4/settings): feature flags, the push
// channel's connection details and, when set, the analytics address.
//
// Tests change it through the store document "client-settings", an object
// whose top-level keys replace those of the answer (a null value removes the
// key), e.g. {"analytics_api": "http://127.0.0.1:9/a", "features": {...}}.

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
