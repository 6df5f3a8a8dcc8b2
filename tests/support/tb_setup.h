// Test helpers for the tablebase code: start-up as the engine does it, and a fresh
// registry for each test.
#pragma once

#include <string>

#include "board/Quorvin.h"

// The engine's tables and its tablebase start-up; safe to call more than once.
void InitTablebases();
// Forgets every registered total table and loaded triple table, and empties the
// page cache, so that record numbers start again from 0.
void ResetTablebases();
// Calls f with standard output captured, and returns what it printed.
template <class F>
std::string Printed(F f);

#include <gtest/gtest.h>
template <class F>
std::string Printed(F f) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
