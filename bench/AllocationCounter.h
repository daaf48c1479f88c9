// Counts the C++ allocations (operator new in all its forms) made on the
// calling thread. Linking AllocationCounter.cpp into a binary replaces the
// global operator new for the whole process, plug-in libraries included.
#pragma once

#include <cstdint>

namespace kvbench {

uint64_t allocationsOnThisThread();

}  // namespace kvbench
