#include "platform/waiting.h"

#include <atomic>

namespace fenwold {
namespace {

std::atomic<WaitingHook> waiting_hook{nullptr};

}  // namespace

void SetWaitingHook(WaitingHook hook) { waiting_hook.store(hook); }

void WhileWaiting() {
  if (const WaitingHook hook = waiting_hook.load()) hook();
}

}  // namespace fenwold
