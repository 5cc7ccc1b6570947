// Tables of cases: each case checked in turn, a failure naming the case it came from.
#pragma once
#include <gtest/gtest.h>

#include <functional>

namespace zr2::test {

// check(c) for every case; label is what names a case (a member pointer or a function of the case
// giving anything a stream takes).
template <class Cases, class Label, class Check>
void ForEachCase(const Cases& cases, Label label, Check check) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::invoke(label, c));
    check(c);
  }
}

}  // namespace zr2::test
