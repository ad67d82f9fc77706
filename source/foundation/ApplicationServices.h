#pragma once

#include "foundation/CommandServices.h"
#include "foundation/SessionServices.h"
#include "foundation/StatusItemServices.h"
#include "foundation/UploadServices.h"
#include "foundation/WindowServices.h"

#include <memory>

// What code below the shell asks of the running application, by role: its
// windows, its status item, its uploads, its commands and the account's
// session. Code asks the role it needs (WindowServices::shared(), …); the shell
// installs one implementation of every role, and the tests their own. Without
// one (tests, early start) the requests are only logged.
class ApplicationServices : public WindowServices,
                            public StatusItemServices,
                            public UploadServices,
                            public CommandServices,
                            public SessionServices
{
public:
    static ApplicationServices& shared();
    static void install(std::shared_ptr<ApplicationServices> services);
};
