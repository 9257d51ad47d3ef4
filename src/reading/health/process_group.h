#pragma once
// A site check runs as a process that may start processes of its own (`check --all` starts one
// `check` per site). Started in a process group of its own, all of them end together: killing
// the direct child alone would leave its children running, and theirs.

#include <QProcess>

namespace veltrane {

// Makes `process`, when it starts, the leader of a new process group.
void StartInOwnProcessGroup(QProcess& process);

// Kills every process still in the group that `leader` (the process id the started process had)
// leads: the direct child and anything it started, even once the child itself has ended. Nothing
// for a leader of 0 (a process that never started).
void EndProcessGroup(qint64 leader);

} // namespace veltrane
