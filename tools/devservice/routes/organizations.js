'use strict';

// The signed-in user's organisations:
//
//   GET /api/v5/organizations        {"meta": {"version": 1}, "data": {"organizations": [<entry>, ...]}}
//   GET /api/v4/organizations/:id    one <org>, named by its hashid or its numeric id
//
// An entry of the list: {"id": <hashid>, "type": "organization", "attributes": {
//   "name", "personal", "plan_name", "plan_code", "trial", "plan_trial",
//   "limits": {"gif_length", "max_video_length", ...}, "preferences": {"items_retention"},
//   "log_collection_domains": [...] or null, "request_content_type_defaults": {...},
//   "numeric_id", "owner_id", "role", "selected"}}.
// An organisation of the v4 answer: {"id", "hashid", "name", "plan_name",
// "plan_code", "owner_id", "limits": {...}, "preferences": {"items_retention": null},
// "role": "owner", "selected": true when it is the user's last accessed one}.
// Organisations of other users answer 404.

const { notFound } = require('../lib/params');

function defaultName(user, org) {
  const local = user.email.split('@')[0];
  return org.personal ? local : `${local}'s team`;
}

function organizationJson(user, org) {
  return {
    id: org.id,
    hashid: org.hashid,
    name: org.name || defaultName(user, org),
    plan_name: org.plan_name,
    plan_code: org.plan_code,
    owner_id: org.owner_id,
    limits: { ...org.limits },
    preferences: { items_retention: null, ...(org.preferences || {}) },
    role: org.owner_id === user.id ? 'owner' : 'member',
    selected: org.hashid === user.last_accessed_org_hashid,
  };
}

function organizationEntry(user, org) {
  const flat = organizationJson(user, org);
  const trial = org.trial === true;
  return {
    id: org.hashid,
    type: 'organization',
    attributes: {
      name: flat.name,
      personal: org.personal === true,
      plan_name: flat.plan_name,
      plan_code: flat.plan_code,
      trial: trial ? 1 : 0,
      plan_trial: trial ? 1 : 0,
      limits: flat.limits,
      preferences: flat.preferences,
      log_collection_domains: Array.isArray(org.log_collection_domains) ? [...org.log_collection_domains] : null,
      request_content_type_defaults: { ...(org.request_content_type_defaults || {}) },
      numeric_id: flat.id,
      owner_id: flat.owner_id,
      role: flat.role,
      selected: flat.selected,
    },
  };
}

module.exports = function registerOrganizations(router, service) {
  const { auth } = service;

  router.get('/api/v5/organizations', (ctx) => {
    const user = auth.requireUser(ctx.req);
    return { meta: { version: 1 }, data: { organizations: user.organizations.map((o) => organizationEntry(user, o)) } };
  });

  router.get('/api/v4/organizations/:id', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const { id } = ctx.params;
    const org = user.organizations.find((o) => o.hashid === id) || user.organizations.find((o) => String(o.id) === id);
    if (!org) throw notFound('no such organization');
    return organizationJson(user, org);
  });
};
