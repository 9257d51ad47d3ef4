#include "shell/shell_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitShellResourcesGlobal() {
    Q_INIT_RESOURCE(shell);
}

namespace veltrane {

void InitShellResources() {
    InitShellResourcesGlobal();
}

} // namespace veltrane
