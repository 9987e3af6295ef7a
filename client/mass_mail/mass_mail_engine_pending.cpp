// The operation the program runs. The engine's main loop (the pass that
// builds, previews and hands out the messages) is not part of the program
// yet: until it is, a run ends at once with an error the user is shown,
// and nothing is sent.

#include "client/mass_mail/mass_mail_command.h"

namespace ostrel {

namespace {

class PendingMassMailOperation final : public MassMailOperation {
protected:
    int main_loop() override
    {
        log.error_set(0, "The mass-mail engine cannot send mailings yet.");
        return 4;
    }
};

} // namespace

std::unique_ptr<MassMailOperation> mass_mail_operation_new() { return std::make_unique<PendingMassMailOperation>(); }

} // namespace ostrel
