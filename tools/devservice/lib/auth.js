'use strict';

// Accounts and tokens of the dev service.
//
// Two store documents hold everything, so users and tokens survive a restart:
//
//   users     {"next_user_id": 101, "next_org_id": 9001, "users": [<user>, ...]}
//   sessions  {"sessions": [<session>, ...]}
//
// A user:
//   {"id": 101, "email": "dev101@example.test", "confirmed": true,
//    "plan_code": "free", "plan_name": "Free",
//    "gif_recording_limit": 15, "recording_limit": 300,
//    "dashboard_url": "/dashboard",            (relative: resolved against the API address)
//    "last_accessed_org_hashid": "3f9a0c21d7",  (null: left out of the account answer)
//    "specific_users": null,                    (a list of texts, or null: left out)
//    "password_scrypt": "scrypt$16384$8$1$<salt>$<hash>",  (only when made with a password)
//    "organizations": [{"id": 9001, "hashid": "3f9a0c21d7", "plan_name": "Free",
//                       "plan_code": "free", "owner_id": 101, "limits": {...}}]}
//
// A session is one signed-in client: one access token and one refresh token,
// kept only as sha256 hashes (hex):
//   {"id": "<random>", "user_id": 101, "access_sha256": "...", "access_expires_at": <ms>,
//    "renewable": true, "refresh_sha256": "...", "created_at": <ms>}
//
// A user made with a "password" can sign in with it (verifyPassword). Only
// an scrypt hash of it is stored (salt and hash base64); it is never logged
// and no answer carries it.
//
// Tokens are 32 random bytes written as hex. They are opaque to the client; it
// sends the access token raw in the "authorization" header ("Bearer " in front
// is accepted too). Token values are never logged or stored in the clear.
//
// Refreshing a session (rotate) replaces both tokens at once: the refresh token
// used and the access token it was paired with stop working. Renewing only the
// access token (renewAccess) keeps the refresh token.

const crypto = require('crypto');
const { HttpError } = require('./router');

const USERS_DOC = 'users';
const SESSIONS_DOC = 'sessions';
const ACCESS_LIFETIME_MS = 24 * 60 * 60 * 1000;
const AUTH_REQUIRED = 'Authentication required';
const EMPTY_USERS = { next_user_id: 101, next_org_id: 9001, users: [] };
const EMPTY_SESSIONS = { sessions: [] };

const SCRYPT = { N: 16384, r: 8, p: 1, keylen: 32, saltBytes: 16 };
const PASSWORD_MIN = 8;
const PASSWORD_MAX = 1024;

const MiB = 1024 * 1024;
const GiB = 1024 * MiB;

// Plan limits. Recording limits are seconds; sizes are bytes. A plan code
// that is not listed here takes the free limits when it contains "free"
// (free_trial, pro_free) and the pro limits otherwise.
const PLANS = {
  free: {
    plan_name: 'Free',
    gif_recording_limit: 15,
    recording_limit: 300,
    limits: {
      daily_uploads: 25, gif_length: 15, max_upload_size: 100 * MiB,
      max_video_length: 300, monthly_uploads: 250, storage: 2 * GiB,
    },
  },
  pro: {
    plan_name: 'Pro',
    gif_recording_limit: 60,
    recording_limit: 3600,
    limits: {
      daily_uploads: 1000, gif_length: 60, max_upload_size: 10 * GiB,
      max_video_length: 3600, monthly_uploads: 10000, storage: 100 * GiB,
    },
  },
  business: {
    plan_name: 'Business',
    gif_recording_limit: 120,
    recording_limit: 14400,
    limits: {
      daily_uploads: 5000, gif_length: 120, max_upload_size: 20 * GiB,
      max_video_length: 14400, monthly_uploads: 50000, storage: 1024 * GiB,
    },
  },
};

const PLAN_CODE_RE = /^[a-z][a-z0-9_]{0,39}$/;
const HASHID_RE = /^[A-Za-z0-9_-]{1,64}$/;

function planOf(code) {
  if (PLANS[code]) return PLANS[code];
  const base = code.includes('free') ? PLANS.free : PLANS.pro;
  const name = code
    .split('_')
    .filter(Boolean)
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(' ');
  return { ...base, plan_name: name };
}

function newToken() {
  return crypto.randomBytes(32).toString('hex');
}

function tokenHash(token) {
  return crypto.createHash('sha256').update(token, 'utf8').digest('hex');
}

// The token of an "authorization" header value: the value itself, what
// follows "Bearer ", or the quoted token of the older client's
// `Token token="..."`. Null when there is none.
function tokenFromHeader(value) {
  if (typeof value !== 'string') return null;
  let token = value.trim();
  const bearer = /^bearer\s+(.*)$/i.exec(token);
  if (bearer) token = bearer[1].trim();
  const older = /^token\s+token="([^"]*)"$/i.exec(token);
  if (older) token = older[1];
  return token === '' ? null : token;
}

function scryptOptions(N, r, p) {
  return { N, r, p, maxmem: 128 * N * r * 2 };
}

// "scrypt$N$r$p$<salt base64>$<hash base64>"
function hashPassword(password) {
  const salt = crypto.randomBytes(SCRYPT.saltBytes);
  const hash = crypto.scryptSync(password, salt, SCRYPT.keylen, scryptOptions(SCRYPT.N, SCRYPT.r, SCRYPT.p));
  return ['scrypt', SCRYPT.N, SCRYPT.r, SCRYPT.p, salt.toString('base64'), hash.toString('base64')].join('$');
}

// Resolves true when the password matches the stored hash. A missing or
// damaged hash still costs one scrypt run, so that a wrong e-mail address
// takes as long as a wrong password.
function checkPassword(password, stored) {
  const parts = typeof stored === 'string' ? stored.split('$') : [];
  const usable = parts.length === 6 && parts[0] === 'scrypt';
  const [N, r, p] = usable ? parts.slice(1, 4).map(Number) : [SCRYPT.N, SCRYPT.r, SCRYPT.p];
  const salt = usable ? Buffer.from(parts[4], 'base64') : Buffer.alloc(SCRYPT.saltBytes);
  const expected = usable ? Buffer.from(parts[5], 'base64') : Buffer.alloc(SCRYPT.keylen);
  return new Promise((resolve, reject) => {
    crypto.scrypt(String(password), salt, expected.length, scryptOptions(N, r, p), (err, derived) => {
      if (err) reject(err);
      else resolve(usable && crypto.timingSafeEqual(derived, expected));
    });
  });
}

function authRequired() {
  return new HttpError(401, AUTH_REQUIRED, undefined, { body: { errors: [AUTH_REQUIRED] } });
}

function invalid(message) {
  return new HttpError(400, message);
}

// Checks the optional fields of a new user; returns them with defaults
// still missing (createUser fills those in).
function checkNewUser(fields) {
  const out = {};
  const { email, plan_code: planCode, confirmed, organizations, last_accessed_org_hashid: lastOrg, password } = fields;
  if (password !== undefined) {
    if (typeof password !== 'string' || password.length < PASSWORD_MIN || password.length > PASSWORD_MAX) {
      throw invalid(`"password" must be a text of ${PASSWORD_MIN} to ${PASSWORD_MAX} characters`);
    }
    out.password = password;
  }
  if (email !== undefined) {
    if (typeof email !== 'string' || !/^[^\s@]+@[^\s@]+$/.test(email) || email.length > 254) {
      throw invalid('"email" must be an e-mail address');
    }
    out.email = email;
  }
  if (planCode !== undefined) {
    if (typeof planCode !== 'string' || !PLAN_CODE_RE.test(planCode)) {
      throw invalid('"plan_code" must be lower-case letters, digits and "_"');
    }
    out.planCode = planCode;
  }
  if (confirmed !== undefined) {
    if (typeof confirmed !== 'boolean') throw invalid('"confirmed" must be true or false');
    out.confirmed = confirmed;
  }
  if (organizations !== undefined) {
    if (!Array.isArray(organizations)) throw invalid('"organizations" must be a list');
    out.organizations = organizations.map((org) => {
      if (org === null || typeof org !== 'object' || Array.isArray(org)) {
        throw invalid('each organisation must be an object');
      }
      if (org.hashid !== undefined && (typeof org.hashid !== 'string' || !HASHID_RE.test(org.hashid))) {
        throw invalid('an organisation "hashid" must be 1 to 64 letters, digits, "_" or "-"');
      }
      if (org.plan_code !== undefined && (typeof org.plan_code !== 'string' || !PLAN_CODE_RE.test(org.plan_code))) {
        throw invalid('an organisation "plan_code" must be lower-case letters, digits and "_"');
      }
      const extra = {};
      if (org.name !== undefined) {
        if (typeof org.name !== 'string' || org.name.length === 0 || org.name.length > 200) {
          throw invalid('an organisation "name" must be a text of 1 to 200 characters');
        }
        extra.name = org.name;
      }
      for (const key of ['personal', 'trial']) {
        if (org[key] !== undefined) {
          if (typeof org[key] !== 'boolean') throw invalid(`an organisation "${key}" must be true or false`);
          extra[key] = org[key];
        }
      }
      if (org.log_collection_domains !== undefined) {
        const domains = org.log_collection_domains;
        if (domains !== null && (!Array.isArray(domains) || domains.some((d) => typeof d !== 'string'))) {
          throw invalid('an organisation "log_collection_domains" must be a list of texts or null');
        }
        extra.log_collection_domains = domains;
      }
      for (const key of ['request_content_type_defaults', 'preferences']) {
        if (org[key] !== undefined) {
          if (org[key] === null || typeof org[key] !== 'object' || Array.isArray(org[key])) {
            throw invalid(`an organisation "${key}" must be an object`);
          }
          extra[key] = org[key];
        }
      }
      return { hashid: org.hashid, planCode: org.plan_code, extra };
    });
  }
  if (lastOrg !== undefined) {
    if (lastOrg !== null && typeof lastOrg !== 'string') {
      throw invalid('"last_accessed_org_hashid" must be a text or null');
    }
    out.lastOrg = lastOrg;
  }
  // The plan's recording limits in seconds, in place of the plan's own.
  for (const key of ['recording_limit', 'gif_recording_limit']) {
    if (fields[key] !== undefined) {
      if (!Number.isInteger(fields[key]) || fields[key] < 1) throw invalid(`"${key}" must be a whole number of seconds`);
      out[key] = fields[key];
    }
  }
  return out;
}

class Auth {
  // options.now: clock in ms (tests); options.accessLifetimeMs: how long an
  // access token is good for.
  constructor(store, { now = Date.now, accessLifetimeMs = ACCESS_LIFETIME_MS } = {}) {
    this.store = store;
    this.now = now;
    this.accessLifetimeMs = accessLifetimeMs;
  }

  usersDoc() {
    return this.store.get(USERS_DOC, EMPTY_USERS);
  }

  sessionsDoc() {
    return this.store.get(SESSIONS_DOC, EMPTY_SESSIONS);
  }

  updateUsers(fn) {
    return this.store.update(USERS_DOC, fn, EMPTY_USERS);
  }

  updateSessions(fn) {
    return this.store.update(SESSIONS_DOC, fn, EMPTY_SESSIONS);
  }

  findUser(id) {
    return this.usersDoc().users.find((u) => u.id === id) || null;
  }

  // Creates a user and signs it in once. fields: email, plan_code, confirmed,
  // organizations ([{hashid?, plan_code?}], default one organisation on the
  // user's plan), last_accessed_org_hashid (default the first organisation's;
  // null for none), password (for verifyPassword; only its hash is kept),
  // recording_limit and gif_recording_limit (seconds, in place of the plan's,
  // for the user and its organisations alike).
  // Returns { user, access_token, refresh_token }.
  createUser(fields = {}) {
    const opts = checkNewUser(fields);
    const passwordHash = opts.password !== undefined ? hashPassword(opts.password) : undefined;
    let created;
    this.updateUsers((doc) => {
      const id = doc.next_user_id++;
      const email = opts.email || `dev${id}@example.test`;
      if (doc.users.some((u) => u.email.toLowerCase() === email.toLowerCase())) {
        throw new HttpError(409, 'e-mail address already taken');
      }
      const planCode = opts.planCode || 'free';
      const plan = planOf(planCode);
      // Without a list the user has one organisation: its personal one.
      const orgSpecs = opts.organizations || [{ planCode, extra: { personal: true } }];
      const organizations = orgSpecs.map((spec) => {
        const orgPlanCode = spec.planCode || planCode;
        const orgPlan = planOf(orgPlanCode);
        return {
          id: doc.next_org_id++,
          hashid: spec.hashid || crypto.randomBytes(5).toString('hex'),
          limits: {
            ...orgPlan.limits,
            ...(opts.recording_limit ? { max_video_length: opts.recording_limit } : {}),
            ...(opts.gif_recording_limit ? { gif_length: opts.gif_recording_limit } : {}),
          },
          plan_name: orgPlan.plan_name,
          plan_code: orgPlanCode,
          owner_id: id,
          ...(spec.extra || {}),
        };
      });
      const lastOrg = opts.lastOrg !== undefined ? opts.lastOrg : organizations[0] ? organizations[0].hashid : null;
      created = {
        id,
        email,
        confirmed: opts.confirmed !== undefined ? opts.confirmed : true,
        plan_code: planCode,
        plan_name: plan.plan_name,
        gif_recording_limit: opts.gif_recording_limit || plan.gif_recording_limit,
        recording_limit: opts.recording_limit || plan.recording_limit,
        dashboard_url: '/dashboard',
        last_accessed_org_hashid: lastOrg,
        specific_users: null,
        organizations,
      };
      if (passwordHash) created.password_scrypt = passwordHash;
      doc.users.push(created);
      return doc;
    });
    const tokens = this.signIn(created.id);
    return { user: created, ...tokens };
  }

  // The user with this e-mail address (any case) and password, or null.
  async verifyPassword(email, password) {
    const wanted = typeof email === 'string' ? email.toLowerCase() : '';
    const user = this.usersDoc().users.find((u) => u.email.toLowerCase() === wanted) || null;
    const matches = await checkPassword(password, user ? user.password_scrypt : undefined);
    return matches && user && this.findUser(user.id) ? user : null;
  }

  // Starts a new session for the user. Returns { access_token, refresh_token }.
  signIn(userId) {
    const access = newToken();
    const refresh = newToken();
    const now = this.now();
    this.updateSessions((doc) => {
      doc.sessions.push({
        id: crypto.randomBytes(8).toString('hex'),
        user_id: userId,
        access_sha256: tokenHash(access),
        access_expires_at: now + this.accessLifetimeMs,
        renewable: true,
        refresh_sha256: tokenHash(refresh),
        created_at: now,
      });
      return doc;
    });
    return { access_token: access, refresh_token: refresh };
  }

  // The session whose current access token this is, or null. Expired ones
  // count only when allowExpired is set.
  sessionOfAccess(token, { allowExpired = false } = {}) {
    if (typeof token !== 'string' || token === '') return null;
    const hash = tokenHash(token);
    const session = this.sessionsDoc().sessions.find((s) => s.access_sha256 === hash);
    if (!session) return null;
    if (!allowExpired && session.access_expires_at <= this.now()) return null;
    return session;
  }

  // Authenticates a request by its "authorization" header. Returns
  // { user, session, token }; throws the 401 reply when the token is
  // missing, unknown or expired. options.allowExpired: accept an expired
  // access token that is still the session's current one (as long as the
  // session is renewable), for renewing it.
  requireSession(req, { allowExpired = false } = {}) {
    const token = tokenFromHeader(req.headers.authorization);
    const session = this.sessionOfAccess(token, { allowExpired });
    if (!session) throw authRequired();
    if (session.access_expires_at <= this.now() && !session.renewable) throw authRequired();
    const user = this.findUser(session.user_id);
    if (!user) throw authRequired();
    return { user, session, token };
  }

  // The signed-in user of a request, or the 401 reply thrown.
  requireUser(req) {
    return this.requireSession(req).user;
  }

  // Trades a refresh token for a new pair. The refresh token used and the
  // session's access token stop working at once. Returns
  // { access_token, refresh_token }, or null for an unknown token.
  rotate(refreshToken) {
    if (typeof refreshToken !== 'string' || refreshToken === '') return null;
    const hash = tokenHash(refreshToken);
    const access = newToken();
    const refresh = newToken();
    let found = false;
    this.updateSessions((doc) => {
      const session = doc.sessions.find((s) => s.refresh_sha256 === hash);
      if (!session || !this.findUser(session.user_id)) return doc;
      found = true;
      session.access_sha256 = tokenHash(access);
      session.access_expires_at = this.now() + this.accessLifetimeMs;
      session.renewable = true;
      session.refresh_sha256 = tokenHash(refresh);
      return doc;
    });
    return found ? { access_token: access, refresh_token: refresh } : null;
  }

  // Gives the session a new access token; the old one stops working, the
  // refresh token stays. Returns the new access token.
  renewAccess(sessionId) {
    const access = newToken();
    this.updateSessions((doc) => {
      const session = doc.sessions.find((s) => s.id === sessionId);
      if (!session) throw authRequired();
      session.access_sha256 = tokenHash(access);
      session.access_expires_at = this.now() + this.accessLifetimeMs;
      session.renewable = true;
      return doc;
    });
    return access;
  }

  // Makes an access token expired now, as if its lifetime had run out; the
  // session's refresh token stays good. renewable false also refuses
  // renewing it with the access token alone. Returns the user id, or null
  // when the token is not a current access token.
  expireAccess(token, { renewable = true } = {}) {
    if (typeof token !== 'string' || token === '') return null;
    const hash = tokenHash(token);
    let userId = null;
    this.updateSessions((doc) => {
      const session = doc.sessions.find((s) => s.access_sha256 === hash);
      if (!session) return doc;
      userId = session.user_id;
      session.access_expires_at = Math.min(session.access_expires_at, this.now());
      session.renewable = session.renewable && renewable;
      return doc;
    });
    return userId;
  }

  // The account answer for a user signed in with `token`. `apiBase` is the
  // service's own address, for the dashboard address.
  sessionData(user, token, apiBase) {
    const data = {
      jwt: token,
      id: user.id,
      email: user.email,
      confirmed: user.confirmed,
      dashboard_url: new URL(user.dashboard_url, apiBase + '/').href,
      plan_name: user.plan_name,
      gif_recording_limit: user.gif_recording_limit,
      recording_limit: user.recording_limit,
      organizations: user.organizations.map((org) => ({
        id: org.id,
        hashid: org.hashid,
        limits: { ...org.limits },
        plan_name: org.plan_name,
        plan_code: org.plan_code,
        owner_id: org.owner_id,
      })),
    };
    if (user.last_accessed_org_hashid != null) data.last_accessed_org_hashid = user.last_accessed_org_hashid;
    if (Array.isArray(user.specific_users)) data.specific_users = [...user.specific_users];
    return data;
  }
}

module.exports = {
  Auth,
  tokenHash,
  tokenFromHeader,
  authRequired,
  PLANS,
  USERS_DOC,
  SESSIONS_DOC,
  ACCESS_LIFETIME_MS,
  PASSWORD_MIN,
  PASSWORD_MAX,
};
