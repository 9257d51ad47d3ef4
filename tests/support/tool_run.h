#pragma once
// Runs one of the command-line tools as a user would and keeps what it said.

#include <QProcess>
#include <QStringList>

#include <string>

namespace veltrane {

struct ToolRun {
    int code = -1; // the exit code; -1 when the tool crashed or did not finish
    std::string out, err;
};

// Waits for a started tool; one that has not finished within `timeoutMs` is killed and reported
// as not finished.
[[nodiscard]] ToolRun FinishTool(QProcess& process, int timeoutMs = 60000);

[[nodiscard]] ToolRun RunTool(const QString& program, const QStringList& args,
                              int timeoutMs = 60000);

} // namespace veltrane
