#pragma once
// The window's images and start page live in a resource file of this static library; a static
// library's resources must be registered by a call before first use.

namespace veltrane {

void InitShellResources();

} // namespace veltrane
