#pragma once

class QProcess;

namespace ChildProcess {

// Makes a child about to be started end when this program ends, however it ends (also killed
// with SIGKILL, when no code of ours runs): on Linux the kernel sends it SIGKILL as its parent
// dies. Call before QProcess::start. Elsewhere the normal shutdown path alone stops it.
void endWithParent(QProcess& process);

} // namespace ChildProcess
