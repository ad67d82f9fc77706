'use strict';

// The signed-in user's organisations:
//
//   GET /api/v5/organizations        {"meta": {"version": 1}, "data": {"organizations": [<org>, ...]}}
//   GET /api/v4/organizations/:id    one <org>, named by its hashid or its numeric id
//
// An organisation: {"id", "hashid", "name", "plan_name", "plan_code", "owner_id",
// "limits": {...}, "preferences": {"items_retention": null}, "role": "owner",
// "selected": true when it is the user's last accessed one}. Organisations
// of other users answer 404.

const { notFound } = require('../lib/params');

function organizationJson(user, org) {
  return {
    id: org.id,
    hashid: org.hashid,
    name: org.name || `${user.email.split('@')[0]}'s team`,
    plan_name: org.plan_name,
    plan_code: org.plan_code,
    owner_id: org.owner_id,
    limits: { ...org.limits },
    preferences: { items_retention: null, ...(org.preferences || {}) },
    role: org.owner_id === user.id ? 'owner' : 'member',
    selected: org.hashid === user.last_accessed_org_hashid,
  };
}

module.exports = function registerOrganizations(router, service) {
  const { auth } = service;

  router.get('/api/v5/organizations', (ctx) => {
    const user = auth.requireUser(ctx.req);
    return { meta: { version: 1 }, data: { organizations: user.organizations.map((o) => organizationJson(user, o)) } };
  });

  router.get('/api/v4/organizations/:id', (ctx) => {
    const user = auth.requireUser(ctx.req);
    const { id } = ctx.params;
    const org = user.organizations.find((o) => o.hashid === id) || user.organizations.find((o) => String(o.id) === id);
    if (!org) throw notFound('no such organization');
    return organizationJson(user, org);
  });
};
