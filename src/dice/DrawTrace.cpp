// For hosts on Linux that list the dice of a call (the web service answers with them): one extra
// export beside the entries. The Windows export table stays the host's, so it is not built there.
#if !defined(_WIN32)
#include "dice/Random.h"

// observer sees (n, value) for every Random(n) until it is replaced; nullptr stops the tracing.
extern "C" __attribute__((visibility("default"))) void ZR2Trace_SetDrawObserver(zr2::DrawObserver observer,
                                                                               void* context) noexcept {
  zr2::SetDrawObserver(observer, context);
}
#endif
