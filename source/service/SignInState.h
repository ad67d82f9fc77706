#pragma once

// Whether a sign-in is pending: true while the sign-in screen is up (opened by
// the user, or by the application at launch because no account exists), even
// when its window is hidden while the user signs in in the browser. An
// "orvane://auth" address is honoured only while a sign-in is pending; the
// sign-in view's scheme handler and the URL command "auth" both ask here.
//
// Every beginPending() is matched by one endPending(); the state is pending
// while at least one is open. Any thread.
class SignInState
{
public:
    static void beginPending();
    // Closes one beginPending(); extra calls are ignored.
    static void endPending();
    static bool isPending();

    // Tests: no sign-in pending.
    static void reset();
};
