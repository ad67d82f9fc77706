'use strict';

// Creating an account in the browser, from the sign-in page's "Create an
// account" link.
//
//   GET  /signup   a form: e-mail address and password
//   POST /signup   (form fields "email", "password") makes the account and
//                  answers a page that says so and links back to the sign-in
//                  page; a bad field answers 400 and an address already in use
//                  409, with the form again, the address kept and the reason
//                  on top. The password is never shown again nor logged.

const { HttpError } = require('../lib/router');
const { escapeHtml, sendPage } = require('../lib/html');
const { PASSWORD_MIN, PASSWORD_MAX } = require('../lib/auth');
const { SIGN_IN_PAGE } = require('./signin');

const TITLE = 'Create an account';
const MAX_EMAIL = 254;

function form(email = '', problem = '') {
  const alert = problem ? `<p id="problem" role="alert">${escapeHtml(problem)}</p>\n` : '';
  return `${alert}<form id="sign-up" method="post" action="/signup">
<p><label for="email">E-mail address</label><br>
<input id="email" name="email" type="email" autocomplete="username" required maxlength="${MAX_EMAIL}" value="${escapeHtml(email)}"></p>
<p><label for="password">Password (at least ${PASSWORD_MIN} characters)</label><br>
<input id="password" name="password" type="password" autocomplete="new-password" required minlength="${PASSWORD_MIN}" maxlength="${PASSWORD_MAX}"></p>
<p><button id="submit" type="submit">Create account</button></p>
</form>
<p><a id="sign-in" href="${SIGN_IN_PAGE}">Back to sign-in</a></p>`;
}

// The reason shown to the person filling in the form, or null when both
// fields are fine.
function problemOf(email, password) {
  if (typeof email !== 'string' || !/^[^\s@]+@[^\s@]+$/.test(email) || email.length > MAX_EMAIL) {
    return 'Enter an e-mail address, such as you@example.test.';
  }
  if (typeof password !== 'string' || password.length < PASSWORD_MIN || password.length > PASSWORD_MAX) {
    return `Choose a password of ${PASSWORD_MIN} to ${PASSWORD_MAX} characters.`;
  }
  return null;
}

module.exports = function registerSignUp(router, service) {
  const { auth } = service;

  router.get('/signup', (ctx) => sendPage(ctx, 200, TITLE, form()));

  router.post(
    '/signup',
    (ctx) => {
      const body = ctx.body || {};
      const email = typeof body.email === 'string' ? body.email.trim() : '';
      const { password } = body;
      const problem = problemOf(email, password);
      if (problem) return sendPage(ctx, 400, TITLE, form(email, problem));
      try {
        auth.createUser({ email, password });
      } catch (err) {
        if (!(err instanceof HttpError)) throw err;
        const reason = err.status === 409 ? 'An account with this e-mail address already exists.' : err.message;
        return sendPage(ctx, err.status, TITLE, form(email, reason));
      }
      return sendPage(ctx, 200, 'Account created',
        `<p id="done">Your account ${escapeHtml(email)} is ready.</p>
<p><a id="sign-in" href="${SIGN_IN_PAGE}">Sign in</a> with this e-mail address and password.</p>`);
    },
    { body: 'form', limit: 16 * 1024 },
  );
};
