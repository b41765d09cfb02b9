#pragma once

// Include in a .cpp file whose coroutines GCC 12 warns about with -Wmismatched-new-delete.
//
// Trap: once GCC 12 inlines the frame allocation of an asio::awaitable coroutine into its
// caller, it pairs asio's sized frame delete with the wrong operator new and calls it a mismatch.
// Both operators are asio's own (awaitable_frame_base), so the pair matches; a coroutine whose
// frame holds a larger object by value (a variant of maps, the update offer) sets it off. The
// pragma stays in force for the rest of the including file, so include this before the first
// coroutine. GCC 13 and clang do not warn.

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
