// What the program does while it waits its turn for the archive's lock (another writer holds
// it; the writer tries again every few milliseconds for up to a few seconds): a window keeps
// itself painted meanwhile, so that it does not turn blank. The front end sets the hook; the
// wait for the archive's lock (LockArchive) calls it on the waiting thread between its tries.
#pragma once

namespace fenwold {

using WaitingHook = void (*)();

// nullptr: nothing is done while waiting (the tool, the tests).
void SetWaitingHook(WaitingHook hook);
// Runs the hook, if one is set.
void WhileWaiting();

}  // namespace fenwold
