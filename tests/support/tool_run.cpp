#include "support/tool_run.h"

namespace veltrane {

ToolRun FinishTool(QProcess& process, int timeoutMs) {
    ToolRun run;
    // Killed after the timeout, then waited for again. code stays -1 and out is empty.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = "the tool did not finish";
        return run;
    }
    // Exit codes count only on a normal exit, and a crash gives -1.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

ToolRun RunTool(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess process;
    // A program that fails to start is reported as not finished, since waitForFinished returns
    // false for a process that is not running.
    process.start(program, args);
    return FinishTool(process, timeoutMs);
}

} // namespace veltrane
