// Test and benchmark switches (see engine_hooks.h).
#include "engine_hooks.h"

namespace linscale {
namespace hooks {
namespace {
PassOrder g_pass_order = PASS_ORDER_AUTO;
bool g_reference_row_ops = false;
}  // namespace

void force_pass_order(PassOrder order) { g_pass_order = order; }
PassOrder forced_pass_order() { return g_pass_order; }
void force_reference_row_ops(bool on) { g_reference_row_ops = on; }
bool reference_row_ops_forced() { return g_reference_row_ops; }

}  // namespace hooks
}  // namespace linscale
