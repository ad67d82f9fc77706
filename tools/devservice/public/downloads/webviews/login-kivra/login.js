'use strict';

// Signs the user in against the service and hands the session to the
// application: it opens "orvane://auth?token=<access>&refresh_token=<refresh>",
// which the application's sign-in view catches.
(function () {
  const form = document.getElementById('sign-in');
  const email = document.getElementById('email');
  const password = document.getElementById('password');
  const submit = document.getElementById('submit');
  const status = document.getElementById('status');
  const REQUEST_LIMIT_MS = 15000;

  function show(text) {
    status.textContent = text;
  }

  async function signIn() {
    if (email.value.trim() === '' || password.value === '') {
      show('Enter your e-mail address and password.');
      return;
    }
    submit.disabled = true;
    show('');
    // AbortSignal.timeout is newer than some embedded engines.
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), REQUEST_LIMIT_MS);
    try {
      const res = await fetch('/api/v4/login', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email: email.value.trim(), password: password.value }),
        credentials: 'omit',
        signal: abort.signal,
      });
      if (res.status === 401) {
        show('Wrong e-mail address or password.');
        return;
      }
      if (!res.ok) {
        show('Sign in failed.');
        return;
      }
      const session = await res.json();
      password.value = '';
      document.body.dataset.signedIn = 'true';
      window.location.href =
        'orvane://auth?token=' + encodeURIComponent(session.access_token) +
        '&refresh_token=' + encodeURIComponent(session.refresh_token);
    } catch (err) {
      show('Sign in failed.');
    } finally {
      clearTimeout(timer);
      submit.disabled = false;
    }
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    signIn();
  });
})();
