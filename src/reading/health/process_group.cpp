#include "reading/health/process_group.h"

#include <csignal>
#include <unistd.h>

namespace veltrane {

void StartInOwnProcessGroup(QProcess& process) {
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([] { (void)::setpgid(0, 0); });
}

void EndProcessGroup(qint64 leader) {
    if (leader > 0)
        (void)::kill(-static_cast<pid_t>(leader), SIGKILL);
}

} // namespace veltrane
