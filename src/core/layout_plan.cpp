#include "core/layout_plan.h"

namespace cabatc {

// Not inlined into Load, which is compiled for speed.
[[gnu::noinline]] LayoutPlan PlanLayoutAtLoad(const Layout& layout) { return PlanLayout(layout); }

}  // namespace cabatc
